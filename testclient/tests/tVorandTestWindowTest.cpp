// The test client's window on the offscreen platform: clicks and keys rebuild the URL and
// payload, requests go to small canned HTTP(S) responders on loopback (error statuses,
// dropped connections, untrusted certificates), and a whole session (login, read, create,
// update, refused verb, logout) runs against a real VorandLite over a demo data directory
// when the server is built (skipped otherwise).

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

#include "testclient/fVorandTestMain.h"

using vorandtest::TfrmVorandTestMain;
using TMethod = TfrmVorandTestMain::TMethod;

namespace {

// A loopback HTTP(S) responder: answers each complete request with the next canned answer
// (the last one repeats); an empty answer closes the connection without a word, the answer
// "-" leaves the request unanswered.
class TCannedServer : public QObject {
 public:
  explicit TCannedServer(std::unique_ptr<QTcpServer> AServer = std::make_unique<QTcpServer>())
      : FServer(std::move(AServer)) {
    FServer->listen(QHostAddress::LocalHost, 0);
    connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, this, &TCannedServer::Accept);
  }
  quint16 Port() const { return FServer->serverPort(); }

  static QByteArray Answer(int AStatus, const QByteArray& AReason, const QByteArray& ABody,
                           const QByteArray& AExtraHeaders = {}) {
    return "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + AReason + "\r\n" + AExtraHeaders +
           "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(ABody.size()) +
           "\r\nConnection: close\r\n\r\n" + ABody;
  }

  QList<QByteArray> Answers;
  QList<QByteArray> Requests;
  int Connections = 0;

 private:
  void Accept() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
      ++Connections;
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer->left(end).split('\n'))
          if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
        if (buffer->size() < end + 4 + length) return;
        Requests.append(*buffer);
        buffer->clear();
        const QByteArray answer = Answers.isEmpty()     ? QByteArray()
                                  : Answers.size() == 1 ? Answers.first()
                                                        : Answers.takeFirst();
        if (answer == "-") return;
        if (!answer.isEmpty()) socket->write(answer);
        socket->disconnectFromHost();
      });
    }
  }

  std::unique_ptr<QTcpServer> FServer;
};

// A real VorandLite over a fresh demo data directory (200 customers) on a free loopback
// port, with a demo user of its own; stopped when the object goes.
class TRealServer {
 public:
  TRealServer() = default;
  TRealServer(const TRealServer&) = delete;
  TRealServer& operator=(const TRealServer&) = delete;
  ~TRealServer() {
    if (FServer.state() == QProcess::NotRunning) return;
    FServer.terminate();
    if (!FServer.waitForFinished(15'000)) FServer.kill();
    FServer.waitForFinished(5'000);
  }

  // Whether the server and the demo tool are built in the build folder.
  static bool Built() {
    return QFile::exists(ServerExe()) &&
           QFile::exists(BinaryDir() + QStringLiteral("/vorand-demo"));
  }

  // Makes the demo data directory and starts the server; returns what went wrong, or an
  // empty text once the server listens.
  QString Start() {
    if (!FRoot.isValid()) return QStringLiteral("no temporary folder");
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("no free port");
    Port = probe.serverPort();
    probe.close();
    Password = QStringLiteral("Vt-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROGRAMDATA"), FRoot.path());
    env.insert(QStringLiteral("VORAND_DEMO_USER"), QStringLiteral("demo"));
    env.insert(QStringLiteral("VORAND_DEMO_PASSWORD"), Password);
    env.insert(QStringLiteral("VORAND_BIND_ADDRESS"), QStringLiteral("127.0.0.1"));

    QProcess demo;
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(BinaryDir() + QStringLiteral("/vorand-demo"),
               {"--root", FRoot.path(), "--port", QString::number(Port), "--size", "200"});
    if (!demo.waitForFinished(180'000) || demo.exitStatus() != QProcess::NormalExit ||
        demo.exitCode() != 0)
      return QStringLiteral("vorand-demo failed: ") + QString::fromUtf8(demo.readAll());

    FServer.setProcessEnvironment(env);
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    FServer.start(ServerExe(), {"-console"});
    if (!FServer.waitForStarted(10'000)) return QStringLiteral("VorandLite did not start");
    for (int i = 0; i < 300 && FServer.state() == QProcess::Running; ++i) {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, Port);
      if (socket.waitForConnected(100)) return QString();
      QTest::qWait(100);
    }
    return QStringLiteral("VorandLite does not listen: ") + QString::fromUtf8(FServer.readAll());
  }

  quint16 Port = 0;
  QString Password;

 private:
  static QString BinaryDir() { return QStringLiteral(VORAND_BINARY_DIR); }
  static QString ServerExe() { return BinaryDir() + QStringLiteral("/VorandLite"); }

  QTemporaryDir FRoot;
  QProcess FServer;
};

}  // namespace

class TVorandTestWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void InitialState();
  void GetCustomerClicksRebuildURL();
  void ProtocolChoiceSetsPort();
  void InvoicePageAsksForItemsTendersFees();
  void PostCustomerPayload();
  void NoneSomeAll();
  void DeletePageURL();
  void LogoutWithEmptyTokenSendsNothing();
  void Beautify();
  void AddAndClearURLCache();
  void UnservedTabsHidden();
  void ErrorStatusIsShownNotRaised();
  void LoginRetriesOnceAfterDroppedConnection();
  void LoginFailurePaintsRed();
  void LegacyServerGetsItsSampleFilters();
  void RunMultipleURLs();
  void ReadTimeoutIsReported();
  void RememberedFieldsAndDefaultHost();
  void UntrustedCertificateNeedsExplicitConsent();
  void RealServerSession();
  void FilterValuesFindExactlyTheirCustomer();

 private:
  template <typename T>
  T* Find(const QString& AName) const {
    T* child = FWindow->findChild<T*>(AName);
    if (!child) qWarning("no control %s", qPrintable(AName));
    return child;
  }
  QCheckBox* Box(const QString& APage, const QString& ACaption) const;
  QLineEdit* ValueEdit(const QString& APage, const QString& ACaption) const;
  // Clicks a check box on its indicator (a click far right of its text does not count).
  void ClickBox(const QString& APage, const QString& ACaption) {
    QCheckBox* box = Box(APage, ACaption);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  void ShowMethod(TMethod AMethod, const QString& AResource = QStringLiteral("Customer"));
  void PointAt(quint16 APort);
  // Points the window at the server and logs in as its demo user.
  void LogIn(const TRealServer& AServer);
  // Creates a customer of subsidiary 1 with the last name from the POST page; its Cust Sid.
  QString CreateCustomer(const QString& ALastName);
  QString Url() const { return Find<QPlainTextEdit>(QStringLiteral("mmoURL"))->toPlainText(); }
  QString Response() const {
    return Find<QPlainTextEdit>(QStringLiteral("mmoResponse"))->toPlainText();
  }
  QColor Background(const QString& AEdit) const {
    return Find<QLineEdit>(AEdit)->palette().color(QPalette::Base);
  }

  std::unique_ptr<TfrmVorandTestMain> FWindow;
  QStringList FMessages;
};

void TVorandTestWindowTest::initTestCase() {
  // Settings of the tests stay apart from a user's own.
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("QuorvelSoftwareTests"));
  QCoreApplication::setApplicationName(QStringLiteral("VorandTestWindowTest"));
}

void TVorandTestWindowTest::init() {
  QSettings().clear();
  FMessages.clear();
  FWindow = std::make_unique<TfrmVorandTestMain>();
  FWindow->SetMessageSink(
      [this](TfrmVorandTestMain::TMessageKind AKind, const QString&, const QString& AText) {
        FMessages << (AKind == TfrmVorandTestMain::TMessageKind::Error ? QStringLiteral("error: ")
                                                                       : QStringLiteral("info: ")) +
                         AText;
      });
  FWindow->SetCertificateQuestion([](const QUrl&, const QList<QSslError>&) {
    qWarning("unexpected certificate question");
    return false;
  });
  FWindow->show();
  QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
}

void TVorandTestWindowTest::cleanup() { FWindow.reset(); }

QCheckBox* TVorandTestWindowTest::Box(const QString& APage, const QString& ACaption) const {
  for (QCheckBox* box : Find<QWidget>(APage)->findChildren<QCheckBox*>())
    if (box->text() == ACaption) return box;
  qWarning("no box %s on %s", qPrintable(ACaption), qPrintable(APage));
  return nullptr;
}

QLineEdit* TVorandTestWindowTest::ValueEdit(const QString& APage, const QString& ACaption) const {
  for (QLineEdit* edit : Find<QWidget>(APage)->findChildren<QLineEdit*>())
    if (edit->property("attribute").toString() == ACaption) return edit;
  return nullptr;
}

void TVorandTestWindowTest::ShowMethod(TMethod AMethod, const QString& AResource) {
  Find<QTabWidget>(QStringLiteral("pcMethod"))->setCurrentIndex(int(AMethod));
  const char* pages[] = {"pcPOSTAttributes", "pcGETAttributes", "pcPUTAttributes",
                         "pcDeleteAttributes"};
  auto* resources = Find<QTabWidget>(QLatin1String(pages[int(AMethod)]));
  for (int i = 0; i < resources->count(); ++i)
    if (resources->tabText(i) == AResource) resources->setCurrentIndex(i);
}

void TVorandTestWindowTest::PointAt(quint16 APort) {
  Find<QLineEdit>(QStringLiteral("edtHost"))->setText(QStringLiteral("127.0.0.1"));
  Find<QLineEdit>(QStringLiteral("edtPort"))->setText(QString::number(APort));
}

void TVorandTestWindowTest::InitialState() {
  QCOMPARE(FWindow->windowTitle(), QStringLiteral("Vorand Test Utility"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPort"))->text(), QStringLiteral("8080"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtWorkstation"))->text(), QStringLiteral("1"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPassword"))->echoMode(), QLineEdit::Password);
  QVERIFY(Find<QLineEdit>(QStringLiteral("edtPassword"))->text().isEmpty());
  QVERIFY(!Find<QPushButton>(QStringLiteral("btnLogout"))->isEnabled());
  QVERIFY(Find<QRadioButton>(QStringLiteral("rgProtocol_HTTP"))->isChecked());
  QVERIFY(Find<QRadioButton>(QStringLiteral("rgAccept_XML"))->isChecked());

  auto* methods = Find<QTabWidget>(QStringLiteral("pcMethod"));
  const QStringList methodCaptions{"Create (POST)", "Read (GET)", "Update (PUT)",
                                   "Delete (DELETE)"};
  QCOMPARE(methods->count(), 4);
  for (int i = 0; i < 4; ++i) QCOMPARE(methods->tabText(i), methodCaptions[i]);
  QCOMPARE(methods->currentIndex(), 0);
  const QStringList resources{"Customer",    "Inventory", "Quantities", "Prices",   "Invoice",
                              "InvoiceItem", "Tender",    "Slip",       "SlipItem", "SO",
                              "SOItem",      "SODeposit", "PO",         "POItem"};
  for (const char* name :
       {"pcPOSTAttributes", "pcGETAttributes", "pcPUTAttributes", "pcDeleteAttributes"}) {
    auto* pages = Find<QTabWidget>(QLatin1String(name));
    QCOMPARE(pages->count(), resources.size());
    for (int i = 0; i < resources.size(); ++i) QCOMPARE(pages->tabText(i), resources[i]);
  }
  const std::pair<const char*, int> counts[] = {{"pgCustomerGET", 153},  {"pgInventoryGET", 123},
                                                {"pgQuantitiesGET", 18}, {"pgPricesGET", 13},
                                                {"pgInvoiceGET", 87},    {"pgTenderGET", 45}};
  for (const auto& [page, count] : counts)
    QCOMPARE(Find<QWidget>(QLatin1String(page))->findChildren<QCheckBox*>().size(), count);
  for (const char* button :
       {"btnGETNone", "btnGETSome", "btnGETAll", "btnGETMultipleURLs", "btnGETAdd", "btnGETClear",
        "btnGo", "btnPOSTGo", "btnPUTGo", "btnDELETEGo", "btnHelp", "btnBeautify",
        "btnPOSTMultipleURLs", "btnPUTMultipleURLs"})
    QVERIFY2(Find<QPushButton>(QLatin1String(button)), button);
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtCustomerStart"))->text(), QStringLiteral("1"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtCustomerLimit"))->text(), QStringLiteral("0"));
  QCOMPARE(Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersGET"))->toPlainText(),
           QStringLiteral("\"Sbs No\",eq,1\n\"Last Name\",lk,\"Test\""));
  // The POST page is shown first and its URL is already built.
  QVERIFY(Url().startsWith(QStringLiteral("http://localhost:8080/v1/rest/customer?cols=")));
  QVERIFY(Find<QPlainTextEdit>(QStringLiteral("mmoPostBody"))
              ->toPlainText()
              .startsWith(QStringLiteral("<Customers><Customer>")));
}

void TVorandTestWindowTest::GetCustomerClicksRebuildURL() {
  ShowMethod(TMethod::Get);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
  QCOMPARE(Url(), QStringLiteral("http://localhost:8080/v1/rest/customer?cols="
                                 "&filters=\"Sbs No\",eq,1;\"Last Name\",lk,\"Test\""));
  ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Active"));
  ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Sbs No"));
  QCOMPARE(Url(),
           QStringLiteral("http://localhost:8080/v1/rest/customer?cols=\"Sbs%20No\",\"Active\""
                          "&filters=\"Sbs No\",eq,1;\"Last Name\",lk,\"Test\""));
  QVERIFY(Find<QPlainTextEdit>(QStringLiteral("mmoPostBody"))->toPlainText().isEmpty());

  auto* start = Find<QLineEdit>(QStringLiteral("edtCustomerStart"));
  auto* limit = Find<QLineEdit>(QStringLiteral("edtCustomerLimit"));
  start->clear();
  QTest::keyClicks(start, QStringLiteral("5"));
  limit->clear();
  QTest::keyClicks(limit, QStringLiteral("20"));
  QVERIFY(Url().endsWith(QStringLiteral("&start=5&limit=20")));

  auto* filters = Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersGET"));
  filters->clear();
  QTest::keyClicks(filters, QStringLiteral("  \"Cust Id\",eq,\"A1\"  "));
  QCOMPARE(Url(),
           QStringLiteral("http://localhost:8080/v1/rest/customer?cols=\"Sbs%20No\",\"Active\""
                          "&filters=\"Cust Id\",eq,\"A1\"&start=5&limit=20"));

  auto* host = Find<QLineEdit>(QStringLiteral("edtHost"));
  host->clear();
  QTest::keyClicks(host, QStringLiteral("shop.example"));
  QVERIFY(Url().startsWith(QStringLiteral("http://shop.example:8080/v1/rest/customer?")));
}

void TVorandTestWindowTest::ProtocolChoiceSetsPort() {
  ShowMethod(TMethod::Get, QStringLiteral("Prices"));
  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgProtocol_HTTPS")), Qt::LeftButton);
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPort"))->text(), QStringLiteral("443"));
  QVERIFY(Url().startsWith(QStringLiteral("https://localhost:443/v1/rest/prices?cols=")));
  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgProtocol_HTTP")), Qt::LeftButton);
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPort"))->text(), QStringLiteral("80"));
  QVERIFY(Url().startsWith(QStringLiteral("http://localhost:80/v1/rest/prices?cols=")));
}

void TVorandTestWindowTest::InvoicePageAsksForItemsTendersFees() {
  ShowMethod(TMethod::Get, QStringLiteral("Invoice"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
  QVERIFY2(Url().startsWith(QStringLiteral("http://localhost:8080/v1/rest/invoice?cols="
                                           "\"Items\",\"Tenders\",\"Fees\"&filters=")),
           qPrintable(Url()));
  // The same resource on the POST page has no such columns.
  ShowMethod(TMethod::Post, QStringLiteral("Invoice"));
  QVERIFY(!Url().contains(QStringLiteral("\"Items\"")));
}

void TVorandTestWindowTest::PostCustomerPayload() {
  ShowMethod(TMethod::Post);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnPOSTNone")), Qt::LeftButton);
  ClickBox(QStringLiteral("pgCustomerPOST"), QStringLiteral("Last Name"));
  QTest::keyClicks(ValueEdit(QStringLiteral("pgCustomerPOST"), QStringLiteral("Last Name")),
                   QStringLiteral("Smith"));
  auto* body = Find<QPlainTextEdit>(QStringLiteral("mmoPostBody"));
  QCOMPARE(body->toPlainText(),
           QStringLiteral(
               "<Customers><Customer><ATT0 id=\"Last Name\">Smith</ATT0></Customer></Customers>"));
  QCOMPARE(Url(), QStringLiteral("http://localhost:8080/v1/rest/customer?cols=\"Last%20Name\""
                                 "&filters=\"Sbs No\",eq,1"));
  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgAccept_JSON")), Qt::LeftButton);
  QCOMPARE(body->toPlainText(), QStringLiteral("{\"Customers\":[{\"Last Name\":\"Smith\"}]}"));
  // The PUT page keeps its own boxes and sample filter.
  ShowMethod(TMethod::Put);
  QVERIFY(Url().endsWith(QStringLiteral("&filters=\"Cust Sid\",eq,\"1\"")));
}

void TVorandTestWindowTest::NoneSomeAll() {
  ShowMethod(TMethod::Get);
  const auto checked = [this] {
    int n = 0;
    for (QCheckBox* box :
         Find<QWidget>(QStringLiteral("pgCustomerGET"))->findChildren<QCheckBox*>())
      n += box->isChecked() ? 1 : 0;
    return n;
  };
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETAll")), Qt::LeftButton);
  QCOMPARE(checked(), 153);
  QVERIFY(Url().contains(QStringLiteral("\"Begin%20Date%20%28stat%29\"")));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETSome")), Qt::LeftButton);
  QCOMPARE(checked(), 22);
  QVERIFY(Url().contains(QStringLiteral("\"Title\"")));
  QVERIFY(!Url().contains(QStringLiteral("\"Station\"")));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
  QCOMPARE(checked(), 0);
}

void TVorandTestWindowTest::DeletePageURL() {
  ShowMethod(TMethod::Delete);
  QCOMPARE(Url(), QStringLiteral("http://localhost:8080/v1/rest/customer?filters="
                                 "\"Sbs%20No%3A\",eq,\"\";\"Cust%20SID%3A\",eq,\"\""));
  QTest::keyClicks(ValueEdit(QStringLiteral("pgCustomerDelete"), QStringLiteral("Sbs No:")),
                   QStringLiteral(" 1 "));
  QTest::keyClicks(ValueEdit(QStringLiteral("pgCustomerDelete"), QStringLiteral("Cust SID:")),
                   QStringLiteral("77"));
  QCOMPARE(Url(), QStringLiteral("http://localhost:8080/v1/rest/customer?filters="
                                 "\"Sbs%20No%3A\",eq,\"1\";\"Cust%20SID%3A\",eq,\"77\""));
  QVERIFY(Find<QPlainTextEdit>(QStringLiteral("mmoPostBody"))->toPlainText().isEmpty());
}

void TVorandTestWindowTest::LogoutWithEmptyTokenSendsNothing() {
  TCannedServer server;
  PointAt(server.Port());
  FWindow->btnLogoutClick();
  QTest::qWait(200);
  QCOMPARE(server.Connections, 0);
}

void TVorandTestWindowTest::Beautify() {
  auto* response = Find<QPlainTextEdit>(QStringLiteral("mmoResponse"));
  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgAccept_JSON")), Qt::LeftButton);
  response->setPlainText(QStringLiteral("200\n{\"Customers\":[{\"A\":\"1\"}]}"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnBeautify")), Qt::LeftButton);
  QCOMPARE(response->toPlainText(), QStringLiteral("{\"Customers\":[{\"A\":\"1\"}]}"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnBeautify")), Qt::LeftButton);
  QCOMPARE(response->toPlainText(), QStringLiteral("{\"Customers\":[{\"A\":\"1\"}]}"));

  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgAccept_XML")), Qt::LeftButton);
  response->setPlainText(
      QStringLiteral("200\n  <Customers><Customer><A>1</A></Customer></Customers>\n"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnBeautify")), Qt::LeftButton);
  QCOMPARE(response->toPlainText(),
           QStringLiteral("<Customers>\n  <Customer>\n    <A>1</A>\n  </Customer>\n</Customers>"));
}

void TVorandTestWindowTest::AddAndClearURLCache() {
  ShowMethod(TMethod::Get);
  auto* cache = Find<QPlainTextEdit>(QStringLiteral("mmoURLCache"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETAdd")), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETAdd")), Qt::LeftButton);
  QCOMPARE(cache->toPlainText(), Url() + u'\n' + Url());
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETClear")), Qt::LeftButton);
  QVERIFY(cache->toPlainText().isEmpty());
}

void TVorandTestWindowTest::UnservedTabsHidden() {
  FWindow->SetFunctionalityBasedOnPoweredBy();
  int hidden = 0;
  for (const char* name :
       {"pcPOSTAttributes", "pcGETAttributes", "pcPUTAttributes", "pcDeleteAttributes"}) {
    auto* pages = Find<QTabWidget>(QLatin1String(name));
    for (int i = 0; i < pages->count(); ++i) {
      const bool unserved =
          QStringList{"Slip", "SlipItem", "PO", "POItem"}.contains(pages->tabText(i));
      QCOMPARE(pages->isTabVisible(i), !unserved);
      hidden += unserved ? 1 : 0;
    }
  }
  QCOMPARE(hidden, 16);
}

void TVorandTestWindowTest::ErrorStatusIsShownNotRaised() {
  TCannedServer server;
  server.Answers = {TCannedServer::Answer(401, "Unauthorized", "Not authenticated")};
  PointAt(server.Port());
  ShowMethod(TMethod::Get);
  Find<QLineEdit>(QStringLiteral("edtAuthToken"))->setText(QStringLiteral("  ABC123  "));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("401"));
  // The status line without a class name, wrapped at the pane's edge.
  QCOMPARE(Response(), QStringLiteral("HTTP/1.1 401 Unauthorized\nNot authenticated"));
  QCOMPARE(Find<QPlainTextEdit>(QStringLiteral("mmoResponse"))->lineWrapMode(),
           QPlainTextEdit::WidgetWidth);
  QVERIFY(FMessages.isEmpty());
  QCOMPARE(server.Requests.size(), 1);
  const QByteArray request = server.Requests.first();
  QVERIFY(request.startsWith("GET /v1/rest/customer?cols="));
  QVERIFY(request.contains("\r\nAccept: text/xml\r\n"));
  QVERIFY(request.contains("\r\nvor-auth-token: ABC123\r\n"));

  // Nobody listening: the failure is a line in the response box, not an exception.
  server.Answers.clear();
  QTcpServer probe;
  QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 closedPort = probe.serverPort();
  probe.close();
  PointAt(closedPort);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QVERIFY2(!Response().isEmpty() && !Response().startsWith(u'E'), qPrintable(Response()));
}

void TVorandTestWindowTest::LoginRetriesOnceAfterDroppedConnection() {
  TCannedServer server;
  server.Answers = {QByteArray(),
                    TCannedServer::Answer(
                        200, "OK", "", "vor-auth-token: 00FFAA\r\nX-Powered-By: Retail Pro 9\r\n")};
  PointAt(server.Port());
  Find<QLineEdit>(QStringLiteral("edtUsername"))->setText(QStringLiteral(" someone "));
  Find<QLineEdit>(QStringLiteral("edtPassword"))->setText(QStringLiteral("pw"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogin")), Qt::LeftButton);
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtAuthToken"))->text(), QStringLiteral("00FFAA"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPoweredBy"))->text(), QStringLiteral("Retail Pro 9"));
  QCOMPARE(Background(QStringLiteral("edtAuthToken")), vorandtest::kLoggedInColour);
  QVERIFY(Find<QPushButton>(QStringLiteral("btnLogout"))->isEnabled());
  QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join(u'\n')));
  const QByteArray login = server.Requests.last();
  QVERIFY(login.startsWith("POST /v1/rest/auth "));
  QVERIFY(login.contains("\r\nvor-auth-username: someone\r\n"));
  QVERIFY(login.contains("\r\nvor-auth-workstation: 1\r\n"));
  QVERIFY(!login.contains("vor-auth-token"));
  // The user name and host are remembered; the password is not.
  QSettings settings;
  QCOMPARE(settings.value(QStringLiteral("Login/UserName")).toString(), QStringLiteral("someone"));
  for (const QString& key : settings.allKeys())
    QVERIFY2(settings.value(key).toString() != QStringLiteral("pw"), qPrintable(key));
}

void TVorandTestWindowTest::LoginFailurePaintsRed() {
  TCannedServer server;
  server.Answers = {TCannedServer::Answer(401, "Unauthorized", "Authentication failed")};
  PointAt(server.Port());
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogin")), Qt::LeftButton);
  QVERIFY(Find<QLineEdit>(QStringLiteral("edtAuthToken"))->text().isEmpty());
  QCOMPARE(Background(QStringLiteral("edtAuthToken")), QColor(Qt::red));
  QCOMPARE(Background(QStringLiteral("edtPoweredBy")), QColor(Qt::red));
  QCOMPARE(FMessages.size(), 1);
  QVERIFY2(FMessages.first().startsWith(QStringLiteral("error: HTTP/1.1 401")),
           qPrintable(FMessages.first()));
  QVERIFY(FMessages.first().contains(QStringLiteral("Authentication failed")));

  // A server that drops every connection: one retry, then the error.
  FMessages.clear();
  server.Answers = {QByteArray()};
  server.Connections = 0;
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogin")), Qt::LeftButton);
  QVERIFY(server.Connections >= 2);
  QCOMPARE(FMessages.size(), 1);
  QVERIFY2(FMessages.first().startsWith(QStringLiteral("error: ")) &&
               !FMessages.first().contains(QStringLiteral("ESocketError")),
           qPrintable(FMessages.first()));
  QCOMPARE(Background(QStringLiteral("edtAuthToken")), QColor(Qt::red));
}

void TVorandTestWindowTest::LegacyServerGetsItsSampleFilters() {
  TCannedServer server;
  server.Answers = {
      TCannedServer::Answer(200, "OK", "", "vor-auth-token: 01\r\nX-Powered-By: Retail Pro 8\r\n")};
  PointAt(server.Port());
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogin")), Qt::LeftButton);
  const std::pair<const char*, const char*> samples[] = {
      {"mmoCustomerFiltersGET", "\"Last Name\",lk,\"Test\""},
      {"mmoQuantitiesFiltersGET", "\"Item No\",eq,12345"},
      {"mmoTenderFiltersGET", "\"Invoice Number\",eq,\"9912345\""},
      {"mmoSlipFiltersGET",
       "\"Originating Store Number\",eq,1\n\"Held\",eq,0\n\"Unverified\",eq,1"},
      {"mmoSODepositFiltersGET", "\"SO Number\",eq,\"7712345\""},
      {"mmoPOItemFiltersGET", "\"PO Number\",eq,\"7712345\""}};
  for (const auto& [memo, text] : samples)
    QCOMPARE(Find<QPlainTextEdit>(QLatin1String(memo))->toPlainText(), QString::fromUtf8(text));
  // The POST pages keep theirs.
  QCOMPARE(Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersPOST"))->toPlainText(),
           QStringLiteral("\"Sbs No\",eq,1"));
}

void TVorandTestWindowTest::RunMultipleURLs() {
  TCannedServer server;
  server.Answers = {TCannedServer::Answer(200, "OK", "rows")};
  PointAt(server.Port());
  ShowMethod(TMethod::Get);
  auto* cache = Find<QPlainTextEdit>(QStringLiteral("mmoURLCache"));
  const QString base = QStringLiteral("http://127.0.0.1:%1/v1/rest/").arg(server.Port());
  cache->setPlainText(base + QStringLiteral("prices?cols=\"PRICE_LVL\"\n") + base +
                      QStringLiteral("tender?cols="));
  Find<QPlainTextEdit>(QStringLiteral("mmoResponse"))->setPlainText(QStringLiteral("before"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETMultipleURLs")), Qt::LeftButton);
  // Each cache line, then the page's own request after it.
  QCOMPARE(server.Requests.size(), 4);
  QVERIFY(server.Requests[0].startsWith("GET /v1/rest/prices?cols="));
  QVERIFY(server.Requests[1].startsWith("GET /v1/rest/customer?cols="));
  QVERIFY(server.Requests[2].startsWith("GET /v1/rest/tender?cols="));
  QCOMPARE(Response(), QStringLiteral("before"));  // answers are not shown during the run
  QVERIFY(FWindow->UpdateControls());
  QCOMPARE(FMessages.size(), 1);
  QVERIFY2(QRegularExpression(
               QStringLiteral("^info: Time to execute: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
               .match(FMessages.first())
               .hasMatch(),
           qPrintable(FMessages.first()));
}

void TVorandTestWindowTest::ReadTimeoutIsReported() {
  QCOMPARE(vorandtest::kLoginTimeoutMs, 10'000);
  QCOMPARE(vorandtest::kRequestTimeoutMs, 30'000);
  TCannedServer server;
  server.Answers = {QByteArrayLiteral("-")};
  vorandtest::TVorandHttpClient client;
  vorandtest::THttpRequest request;
  request.Verb = QByteArrayLiteral("GET");
  request.Url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/rest/customer").arg(server.Port()));
  request.TimeoutMs = 300;
  const vorandtest::THttpResult result = client.Send(request);
  QCOMPARE(int(result.Error), int(vorandtest::TRequestError::Timeout));
  QCOMPARE(result.ErrorClass, QStringLiteral("EReadTimeout"));
  QCOMPARE(result.Status, 0);
}

void TVorandTestWindowTest::RememberedFieldsAndDefaultHost() {
  FWindow.reset();
  {
    QSettings settings;
    settings.clear();
    settings.setValue(QStringLiteral("Server/DefaultHost"), QStringLiteral("pos-server.example"));
  }
  FWindow = std::make_unique<TfrmVorandTestMain>();
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtHost"))->text(),
           QStringLiteral("pos-server.example"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPort"))->text(), QStringLiteral("8080"));
  QVERIFY(Find<QLineEdit>(QStringLiteral("edtUsername"))->text().isEmpty());

  Find<QLineEdit>(QStringLiteral("edtHost"))->setText(QStringLiteral("other.example"));
  Find<QLineEdit>(QStringLiteral("edtPort"))->setText(QStringLiteral("9090"));
  Find<QLineEdit>(QStringLiteral("edtUsername"))->setText(QStringLiteral("clerk"));
  Find<QLineEdit>(QStringLiteral("edtPassword"))->setText(QStringLiteral("not-to-be-kept"));
  FWindow->close();
  FWindow = std::make_unique<TfrmVorandTestMain>();
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtHost"))->text(), QStringLiteral("other.example"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPort"))->text(), QStringLiteral("9090"));
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtUsername"))->text(), QStringLiteral("clerk"));
  QVERIFY(Find<QLineEdit>(QStringLiteral("edtPassword"))->text().isEmpty());
  QSettings settings;
  for (const QString& key : settings.allKeys())
    QVERIFY2(!settings.value(key).toString().contains(QStringLiteral("not-to-be-kept")),
             qPrintable(key));
}

void TVorandTestWindowTest::UntrustedCertificateNeedsExplicitConsent() {
  QTemporaryDir dir;
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=vorand-test-server",
                 "-days", "1", "-keyout", key, "-out", cert});
  if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
    QSKIP("the openssl command could not make a test certificate");
  QFile keyFile(key), certFile(cert);
  QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
  tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  auto sslServer = std::make_unique<QSslServer>();
  sslServer->setSslConfiguration(tls);
  TCannedServer server(std::move(sslServer));
  server.Answers = {TCannedServer::Answer(200, "OK", "secret rows")};

  QTest::mouseClick(Find<QRadioButton>(QStringLiteral("rgProtocol_HTTPS")), Qt::LeftButton);
  PointAt(server.Port());
  ShowMethod(TMethod::Get);
  int questions = 0;
  bool answer = false;
  FWindow->SetCertificateQuestion([&](const QUrl&, const QList<QSslError>&) {
    ++questions;
    return answer;
  });
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(questions, 1);
  QVERIFY2(Response().startsWith(QStringLiteral("The server's certificate could not be verified")),
           qPrintable(Response()));
  QVERIFY(server.Requests.isEmpty());

  answer = true;
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(questions, 2);
  QCOMPARE(Response(), QStringLiteral("secret rows"));
  // Accepted for the session: the same certificate passes without a second question.
  answer = false;
  Find<QPlainTextEdit>(QStringLiteral("mmoResponse"))->clear();
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(questions, 2);
  QCOMPARE(Response(), QStringLiteral("secret rows"));
}

void TVorandTestWindowTest::LogIn(const TRealServer& AServer) {
  PointAt(AServer.Port);
  Find<QLineEdit>(QStringLiteral("edtUsername"))->setText(QStringLiteral("demo"));
  Find<QLineEdit>(QStringLiteral("edtPassword"))->setText(AServer.Password);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogin")), Qt::LeftButton);
  QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join(u'\n')));
  QVERIFY(!Find<QLineEdit>(QStringLiteral("edtAuthToken"))->text().isEmpty());
}

QString TVorandTestWindowTest::CreateCustomer(const QString& ALastName) {
  ShowMethod(TMethod::Post);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnPOSTNone")), Qt::LeftButton);
  for (const auto& [caption, value] : {std::pair{QStringLiteral("Sbs No"), QStringLiteral("1")},
                                       std::pair{QStringLiteral("Last Name"), ALastName}}) {
    ClickBox(QStringLiteral("pgCustomerPOST"), caption);
    ValueEdit(QStringLiteral("pgCustomerPOST"), caption)->setText(value);
  }
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnPOSTGo")), Qt::LeftButton);
  if (Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text() != QStringLiteral("201")) {
    qWarning("create of %s: %s", qPrintable(ALastName), qPrintable(Response()));
    return QString();
  }
  return QRegularExpression(QStringLiteral("'Cust Sid'>(-?\\d+)<")).match(Response()).captured(1);
}

void TVorandTestWindowTest::RealServerSession() {
  if (!TRealServer::Built())
    QSKIP(
        "VorandLite or vorand-demo is not built yet in the build folder; the login, read and "
        "logout against the real server are skipped");
  TRealServer real;
  const QString failure = real.Start();
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  LogIn(real);
  if (QTest::currentTestFailed()) return;
  QCOMPARE(Find<QLineEdit>(QStringLiteral("edtPoweredBy"))->text(), QStringLiteral("Retail Pro 9"));
  QCOMPARE(Background(QStringLiteral("edtPoweredBy")), vorandtest::kLoggedInColour);
  QVERIFY(!Find<QTabWidget>(QStringLiteral("pcGETAttributes"))->isTabVisible(7));  // Slip

  ShowMethod(TMethod::Get);
  // No box checked: the server's 400 and its reason, on a line of its own.
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("400"));
  QVERIFY2(Response().startsWith(
               QStringLiteral("HTTP/1.1 400 Invalid Request: No readable attribute requested")),
           qPrintable(Response()));
  // The preset filters (subsidiary 1, last names starting with "Test") find
  // customers of the demo data.
  ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Cust Sid"));
  ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Last Name"));
  auto* filters = Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersGET"));
  QVERIFY2(filters->toPlainText().contains(QStringLiteral("\"Last Name\",lk,\"Test\"")),
           qPrintable(filters->toPlainText()));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("200"));
  QVERIFY2(Response().contains(QStringLiteral(">Tester<")), qPrintable(Response()));
  filters->clear();
  auto* limit = Find<QLineEdit>(QStringLiteral("edtCustomerLimit"));
  limit->setText(QStringLiteral("3"));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("200"));
  QVERIFY2(Response().contains(QStringLiteral("Customer")), qPrintable(Response()));
  QVERIFY(Response().contains(QStringLiteral("Last Name")) ||
          Response().contains(QStringLiteral("ATT1")));

  // Create a customer from the POST page's boxes and values, then rename it on the PUT page.
  const QString created = CreateCustomer(QStringLiteral("Smith"));
  QVERIFY(!created.isEmpty());

  ShowMethod(TMethod::Put);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnPUTNone")), Qt::LeftButton);
  ClickBox(QStringLiteral("pgCustomerPUT"), QStringLiteral("Last Name"));
  ValueEdit(QStringLiteral("pgCustomerPUT"), QStringLiteral("Last Name"))
      ->setText(QStringLiteral("Smythe"));
  Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersPUT"))
      ->setPlainText(QStringLiteral("\"Cust Sid\",eq,\"%1\"").arg(created));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnPUTGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("200"));

  ShowMethod(TMethod::Get);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
  ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Last Name"));
  filters->setPlainText(QStringLiteral("\"Cust Sid\",eq,\"%1\"").arg(created));
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QVERIFY2(Response().contains(QStringLiteral(">Smythe<")), qPrintable(Response()));

  // A resource the server refuses: status and message shown, nothing raised.
  ShowMethod(TMethod::Delete);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnDELETEGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("405"));
  QVERIFY(Response().startsWith(QStringLiteral("HTTP/1.1 405")));

  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnLogout")), Qt::LeftButton);
  QVERIFY(Find<QLineEdit>(QStringLiteral("edtAuthToken"))->text().isEmpty());
  QCOMPARE(Background(QStringLiteral("edtAuthToken")), QColor(Qt::red));
  QVERIFY(!Find<QPushButton>(QStringLiteral("btnLogout"))->isEnabled());
  // The token is gone on the server too.
  ShowMethod(TMethod::Get);
  QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
  QCOMPARE(Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text(), QStringLiteral("401"));
}

// A customer named with each character that changes a request unless encoded is found by a
// filter on its name, typed into the GET page as it stands: exactly that customer. A decoy
// holds the name the server would read without the encoding ("+" as a blank, "%41" as "A").
void TVorandTestWindowTest::FilterValuesFindExactlyTheirCustomer() {
  if (!TRealServer::Built())
    QSKIP("VorandLite or vorand-demo is not built yet in the build folder");
  TRealServer real;
  const QString failure = real.Start();
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  LogIn(real);
  if (QTest::currentTestFailed()) return;

  struct TCase {
    QString Name;
    QString Decoy;  // empty: none
  };
  const TCase cases[] = {
      {QStringLiteral("Smith & Sons"), QString()},
      {QStringLiteral("No #5"), QString()},
      {QStringLiteral("A+B Trading"), QStringLiteral("A B Trading")},
      {QStringLiteral("Zeta %41"), QStringLiteral("Zeta A")},
  };
  const QRegularExpression sidPattern(QStringLiteral("'Cust Sid'>(-?\\d+)<"));
  // Every case runs, so that a failure names each character that went wrong.
  QStringList wrong;
  for (const TCase& c : cases) {
    const QString sid = CreateCustomer(c.Name);
    QVERIFY2(!sid.isEmpty(), qPrintable(c.Name));
    if (!c.Decoy.isEmpty()) QVERIFY2(!CreateCustomer(c.Decoy).isEmpty(), qPrintable(c.Decoy));

    ShowMethod(TMethod::Get);
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGETNone")), Qt::LeftButton);
    ClickBox(QStringLiteral("pgCustomerGET"), QStringLiteral("Cust Sid"));
    auto* filters = Find<QPlainTextEdit>(QStringLiteral("mmoCustomerFiltersGET"));
    filters->clear();
    QTest::keyClicks(filters, QStringLiteral("\"Last Name\",eq,\"%1\"").arg(c.Name));
    QTest::mouseClick(Find<QPushButton>(QStringLiteral("btnGo")), Qt::LeftButton);
    QStringList found;
    for (const QRegularExpressionMatch& m : sidPattern.globalMatch(Response()))
      found << m.captured(1);
    const QString status = Find<QLabel>(QStringLiteral("lblHTTPResponseNo"))->text();
    if (status != QStringLiteral("200") || found != QStringList{sid})
      wrong << c.Name + QStringLiteral(" (Cust Sid ") + sid + QStringLiteral("): ") + status +
                   u' ' + Response().left(300);
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_MAIN(TVorandTestWindowTest)
#include "tVorandTestWindowTest.moc"
