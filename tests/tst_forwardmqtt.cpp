#include "forward/mqttbroker.h"
#include "forward/mqttsink.h"
#include "tests/mosquittofixture.h"

using namespace std::chrono_literals;

namespace {

const QDate day(2026, 12, 8);

MqttSinkOptions optionsFor(const MosquittoBroker& broker)
{
    MqttSinkOptions options;
    options.broker = {QStringLiteral("127.0.0.1"), broker.port(), false};
    options.instance = QStringLiteral("north");
    options.cursorFile = QStringLiteral("forward-mqtt.cursors");
    options.replyWait = 1s;
    return options;
}

// Lines of one device, one after the other in its day file, and the cursor just past them.
std::vector<ForwardedLine> linesOf(const QString& device, int count, Cursors* after)
{
    std::vector<ForwardedLine> lines;
    qint64& offset = (*after)[{device, day}];
    for (int number = 0; number < count; ++number) {
        lines.push_back(
            {{device, day}, offset, "$" + device.toLatin1() + ",reading " + QByteArray::number(number), true});
        offset += lines.back().bytes.size() + 2;
    }
    return lines;
}

Cursors storedCursors(const MqttSinkOptions& options)
{
    Cursors stored;
    QString problem;
    if (!MqttSink(options).cursors(&stored, &problem))
        qWarning() << problem;
    return stored;
}

QSet<QString> linesReceived(const Subscriber& subscriber)
{
    QSet<QString> lines;
    for (const auto& [topic, payload] : subscriber.received())
        lines.insert(QJsonDocument::fromJson(payload)[QLatin1String("line")].toString());
    return lines;
}

} // namespace

class ForwardMqttTest : public StilwaterTest
{
    Q_OBJECT

private slots:
    void publishesEachLineAsJson_data();
    void publishesEachLineAsJson();
    void keepsCursorsBehindTheBrokersFault_data();
    void keepsCursorsBehindTheBrokersFault();
    void connects_data();
    void connects();
    void refusesDamagedCursorFile_data();
    void refusesDamagedCursorFile();
    void readsBrokerAddress_data();
    void readsBrokerAddress();
};

void ForwardMqttTest::publishesEachLineAsJson_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("checksumOk");
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QString>("text");

    QTest::newRow("accepted") << QStringLiteral("M01") << QByteArray("$M01,12.5*3A") << true
                              << QByteArray("stilwater/north/M01") << QStringLiteral("$M01,12.5*3A");
    QTest::newRow("checksum error") << QStringLiteral("M01") << QByteArray("$M01,12.5*00") << false
                                    << QByteArray("stilwater/north/M01") << QStringLiteral("$M01,12.5*00");
    QTest::newRow("Latin-1") << QStringLiteral("Mérés_7")
                             << QByteArray("h\xF5m\xE9rs\xE9klet=4\xB0"
                                           "C")
                             << true << QByteArray("stilwater/north/M\xC3\xA9r\xC3\xA9s_7")
                             << QStringLiteral("hõmérséklet=4°C");
    QTest::newRow("JSON's own characters") << QStringLiteral("M01") << QByteArray("a\"b\\c\td\x01") << true
                                           << QByteArray("stilwater/north/M01") << QStringLiteral("a\"b\\c\td\x01");
    QTest::newRow("wildcards in the name") << QStringLiteral("a+b#c") << QByteArray("x") << true
                                           << QByteArray("stilwater/north/a_b_c") << QStringLiteral("x");
}

void ForwardMqttTest::publishesEachLineAsJson()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, checksumOk);
    QFETCH(QByteArray, topic);
    QFETCH(QString, text);
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const Subscriber subscriber(broker.port());
    QTRY_VERIFY(subscriber.subscribed());

    const MqttSinkOptions options = optionsFor(broker);
    MqttSink sink(options);
    QString problem;
    const Cursors after {{{device, day}, 1042 + bytes.size()}, {{QStringLiteral("M02"), day.addDays(-1)}, 7}};
    QVERIFY2(sink.open(&problem), qPrintable(problem));
    QVERIFY2(sink.deliver({{{device, day}, 1040, bytes, checksumOk}}, after, &problem), qPrintable(problem));

    QTRY_COMPARE(subscriber.received().size(), 1);
    QCOMPARE(subscriber.received()[0].first, topic);
    const QJsonObject expected {{QLatin1String("device"), device}, {QLatin1String("day"), QLatin1String("2026-12-08")},
        {QLatin1String("offset"), 1040}, {QLatin1String("line"), text},
        {QLatin1String("verdict"), checksumOk ? QLatin1String("accepted") : QLatin1String("checksum error")}};
    QCOMPARE(QJsonDocument::fromJson(subscriber.received()[0].second).object(), expected);
    QCOMPARE(storedCursors(options), after);
}

void ForwardMqttTest::keepsCursorsBehindTheBrokersFault_data()
{
    QTest::addColumn<bool>("hangs");
    QTest::newRow("stopped") << false;
    QTest::newRow("hanging") << true;
}

void ForwardMqttTest::keepsCursorsBehindTheBrokersFault()
{
    QFETCH(bool, hangs);
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const Subscriber subscriber(broker.port());
    QTRY_VERIFY(subscriber.subscribed());
    const MqttSinkOptions options = optionsFor(broker);
    MqttSink sink(options);
    QString problem;
    Cursors afterFirst;
    Cursors afterSecond;
    const std::vector<ForwardedLine> first = linesOf(QStringLiteral("M01"), 3, &afterFirst);
    const std::vector<ForwardedLine> second = linesOf(QStringLiteral("M02"), 3, &afterSecond);
    QVERIFY2(sink.open(&problem) && sink.deliver(first, afterFirst, &problem), qPrintable(problem));

    if (hangs)
        broker.hang(true);
    else
        broker.stop();
    const QString unreachable = QStringLiteral("Nem érhető el az MQTT-bróker: 127.0.0.1:%1 (").arg(broker.port());
    QVERIFY(!sink.deliver(second, afterSecond, &problem));
    QVERIFY2(problem.startsWith(unreachable) && problem.endsWith(QLatin1String(").")) && !problem.contains(u'\n'),
        qPrintable(problem));
    QCOMPARE(storedCursors(options), afterFirst);
    QVERIFY(!sink.open(&problem));
    QVERIFY2(problem.startsWith(unreachable), qPrintable(problem));

    if (hangs)
        broker.hang(false);
    else
        QVERIFY(broker.start());
    QVERIFY2(sink.open(&problem), qPrintable(problem));
    QCOMPARE(storedCursors(options), afterFirst);
    QVERIFY2(sink.deliver(second, afterSecond, &problem), qPrintable(problem));
    QCOMPARE(storedCursors(options), Cursors({*afterFirst.begin(), *afterSecond.begin()}));
    QTRY_COMPARE(linesReceived(subscriber).size(), 6);
}

void ForwardMqttTest::connects_data()
{
    QTest::addColumn<QByteArray>("login"); // the credentials file; none when empty
    QTest::addColumn<bool>("othersRead");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("refusal"); // what the problem matches; empty: connected

    const QByteArray right = "forwarder\ns3cret\n";
    const QString refused
        = QStringLiteral("^Az MQTT-bróker elutasította a bejelentkezést: 127.0.0.1:\\d+ \\(.+\\)\\.$");
    QTest::newRow("right password") << right << false << false << QString() << QString();
    QTest::newRow("lines ended with CR LF")
        << QByteArray("forwarder\r\ns3cret\r\n") << false << false << QString() << QString();
    QTest::newRow("wrong password") << QByteArray("forwarder\nwrong\n") << false << false << QString() << refused;
    QTest::newRow("no login") << QByteArray() << false << false << QString() << refused;
    QTest::newRow("file that anyone reads")
        << right << true << false << QString() << QStringLiteral("^Az MQTT bejelentkezési fájlját bárki olvashatja");
    QTest::newRow("TLS, its own authority") << right << false << true << QStringLiteral("broker.pem") << QString();
    QTest::newRow("TLS, the system's authorities")
        << right << false << true << QString()
        << QStringLiteral(
               "^Nem érhető el az MQTT-bróker: 127.0.0.1:\\d+ \\(TLS-hiba: .*certificate verify failed\\)\\.$");
}

void ForwardMqttTest::connects()
{
    QFETCH(QByteArray, login);
    QFETCH(bool, othersRead);
    QFETCH(bool, tls);
    QFETCH(QString, caFile);
    QFETCH(QString, refusal);
    MosquittoBroker broker("forwarder", "s3cret");
    QVERIFY(broker.start());
    MqttSinkOptions options = optionsFor(broker);
    options.broker = {QStringLiteral("127.0.0.1"), tls ? broker.tlsPort() : broker.port(), tls};
    options.caFile = caFile;
    if (!login.isEmpty()) {
        options.loginFile = QStringLiteral("mqtt-login");
        writeFile(options.loginFile, login);
        QFile::setPermissions(
            options.loginFile, QFile::ReadOwner | (othersRead ? QFile::ReadOther : QFile::Permissions()));
    }
    MqttSink sink(options);
    QString problem;
    Cursors after;
    const std::vector<ForwardedLine> lines = linesOf(QStringLiteral("M01"), 1, &after);
    const bool delivered = sink.open(&problem) && sink.deliver(lines, after, &problem);
    QCOMPARE(delivered, refusal.isEmpty());
    QVERIFY2(problem.contains(QRegularExpression(refusal)) && !problem.contains(QLatin1String("s3cret"))
            && !problem.contains(QLatin1String("wrong")),
        qPrintable(problem));
}

void ForwardMqttTest::refusesDamagedCursorFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("intact");

    const auto file = [](const QByteArray& entries) { return R"({"cursors": [)" + entries + "]}"; };
    const QByteArray entry = R"({"device": "M01", "day": "2026-12-08", "offset": 12})";
    QTest::newRow("no file yet") << QByteArray() << true;
    QTest::newRow("as written") << file(entry) << true;
    QTest::newRow("not JSON") << QByteArray("M01 2026-12-08 12\n") << false;
    QTest::newRow("cut short") << file(entry).chopped(2) << false;
    QTest::newRow("a file twice") << file(entry + ", " + entry) << false;
    QTest::newRow("negative offset") << file(R"({"device": "M01", "day": "2026-12-08", "offset": -1})") << false;
    QTest::newRow("offset as text") << file(R"({"device": "M01", "day": "2026-12-08", "offset": "12"})") << false;
    QTest::newRow("no such day") << file(R"({"device": "M01", "day": "2026-02-30", "offset": 12})") << false;
    QTest::newRow("no device") << file(R"({"day": "2026-12-08", "offset": 12})") << false;
}

void ForwardMqttTest::refusesDamagedCursorFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, intact);
    MqttSinkOptions options;
    options.cursorFile = QStringLiteral("forward-mqtt.cursors");
    if (!content.isNull())
        writeFile(options.cursorFile, content);
    Cursors stored {{{QStringLiteral("M09"), day}, 5}};
    QString problem;
    QCOMPARE(MqttSink(options).cursors(&stored, &problem), intact);
    QVERIFY2(intact || problem.startsWith(QStringLiteral("Sérült az MQTT-továbbítás állását őrző fájl: ")),
        qPrintable(problem));
    const Cursors asWritten {{{QStringLiteral("M01"), day}, 12}};
    QCOMPARE(stored, intact && !content.isNull() ? asWritten : Cursors());
}

void ForwardMqttTest::readsBrokerAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::addColumn<bool>("tls");

    QTest::newRow("MQTT's port") << QStringLiteral("mqtt://broker.local") << QStringLiteral("broker.local") << 1883
                                 << false;
    QTest::newRow("TLS's port") << QStringLiteral("mqtts://broker.local") << QStringLiteral("broker.local") << 8883
                                << true;
    QTest::newRow("IPv6, a port") << QStringLiteral("mqtts://[::1]:8884/") << QStringLiteral("::1") << 8884 << true;
    QTest::newRow("another scheme") << QStringLiteral("http://broker.local") << QString() << 0 << false;
    QTest::newRow("no scheme") << QStringLiteral("broker.local:1883") << QString() << 0 << false;
    QTest::newRow("a path") << QStringLiteral("mqtt://broker.local/north") << QString() << 0 << false;
    QTest::newRow("port out of range") << QStringLiteral("mqtt://broker.local:65536") << QString() << 0 << false;
    QTest::newRow("password") << QStringLiteral("mqtt://forwarder:s3cret@broker.local") << QString() << 0 << false;
}

void ForwardMqttTest::readsBrokerAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QString problem;
    const std::optional<MqttBroker> broker = parseMqttBroker(text, &problem);
    QCOMPARE(broker.has_value(), port != 0);
    if (broker)
        QCOMPARE(std::make_tuple(broker->host, int(broker->port), broker->tls), std::make_tuple(host, port, tls));
    QVERIFY2(broker
            || (problem.startsWith(QStringLiteral("Az MQTT-bróker cím")) && !problem.contains(QLatin1String("s3cret"))),
        qPrintable(problem));
}

QTEST_MAIN(ForwardMqttTest)
#include "tst_forwardmqtt.moc"
