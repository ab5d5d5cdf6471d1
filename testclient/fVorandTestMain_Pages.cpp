// Construction of the window's controls: login panel, method pages with their resource
// pages, multiple-URL panel and the right-hand request/answer boxes.

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "testclient/fVorandTestMain.h"

namespace vorandtest {
namespace {

struct TMethodNames {
  const char* Prefix;   // object-name prefix of the method's controls
  const char* Page;     // page object name
  const char* Caption;  // tab caption
  const char* Pages;    // resource page control object name
  const char* Go;       // "Go" button object name
};
constexpr TMethodNames kMethodNames[] = {
    {"POST", "pgPOST", "Create (POST)", "pcPOSTAttributes", "btnPOSTGo"},
    {"GET", "pgGET", "Read (GET)", "pcGETAttributes", "btnGo"},
    {"PUT", "pgPUT", "Update (PUT)", "pcPUTAttributes", "btnPUTGo"},
    {"Delete", "pgDelete", "Delete (DELETE)", "pcDeleteAttributes", "btnDELETEGo"},
};

constexpr int kReadColumns = 3;   // check boxes per row on GET pages
constexpr int kWriteColumns = 2;  // box/edit pairs per row on POST and PUT pages

QString ObjectName(const char* APrefix, std::string_view ACaption, const char* ASuffix) {
  return QLatin1String(APrefix) + QString::fromUtf8(ACaption.data(), ACaption.size()) +
         QLatin1String(ASuffix);
}

QString Text(std::string_view AText) {
  return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}

QPlainTextEdit* NewMemo(const QString& AName, int AHeight) {
  auto* memo = new QPlainTextEdit;
  memo->setObjectName(AName);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  if (AHeight > 0) memo->setFixedHeight(AHeight);
  return memo;
}

QPlainTextEdit* NewFilterMemo(const QString& AName, std::span<const std::string_view> ALines) {
  QPlainTextEdit* memo = NewMemo(AName, 64);
  QStringList lines;
  for (std::string_view line : ALines) lines << Text(line);
  memo->setPlainText(lines.join(u'\n'));
  return memo;
}

QScrollArea* NewScrollBox(QWidget* AContent) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(AContent);
  return scroll;
}

}  // namespace

QWidget* TfrmVorandTestMain::CreateLoginPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("pnlLogin"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);

  const auto addEdit = [&](const char* AName, const QString& ALabel, int ARow, int AColumn) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(AName));
    grid->addWidget(new QLabel(ALabel), ARow, AColumn);
    grid->addWidget(edit, ARow, AColumn + 1);
    return edit;
  };
  edtUsername = addEdit("edtUsername", tr("User name"), 0, 0);
  edtPassword = addEdit("edtPassword", tr("Password"), 1, 0);
  edtPassword->setEchoMode(QLineEdit::Password);
  edtWorkstation = addEdit("edtWorkstation", tr("Workstation"), 2, 0);
  edtWorkstation->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), edtWorkstation));
  edtWorkstation->setText(QStringLiteral("1"));
  edtAuthToken = addEdit("edtAuthToken", tr("Auth Token"), 0, 2);
  edtPoweredBy = addEdit("edtPoweredBy", tr("Powered by"), 1, 2);
  edtHost = addEdit("edtHost", tr("Host"), 2, 2);
  edtPort = addEdit("edtPort", tr("Port"), 3, 2);
  edtPort->setText(QStringLiteral("8080"));
  edtAuthToken->setMinimumWidth(260);

  btnLogin = new QPushButton(tr("Login"));
  btnLogin->setObjectName(QStringLiteral("btnLogin"));
  btnLogout = new QPushButton(tr("Logout"));
  btnLogout->setObjectName(QStringLiteral("btnLogout"));
  btnLogout->setEnabled(false);
  auto* loginButtons = new QHBoxLayout;
  loginButtons->addWidget(btnLogin);
  loginButtons->addWidget(btnLogout);
  grid->addLayout(loginButtons, 3, 0, 1, 2);

  const auto addRadioGroup = [&](const char* AName, const QString& ATitle,
                                 const QStringList& AItems, int AChecked) {
    auto* box = new QGroupBox(ATitle);
    box->setObjectName(QLatin1String(AName));
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(QLatin1String(AName));
    for (int i = 0; i < AItems.size(); ++i) {
      auto* radio = new QRadioButton(AItems[i]);
      radio->setObjectName(QLatin1String(AName) + u'_' + AItems[i]);
      group->addButton(radio, i);
      layout->addWidget(radio);
    }
    group->button(AChecked)->setChecked(true);
    return std::pair{box, group};
  };
  auto [protocolBox, protocolGroup] = addRadioGroup(
      "rgProtocol", tr("Protocol"), {QStringLiteral("HTTP"), QStringLiteral("HTTPS")}, 0);
  auto [acceptBox, acceptGroup] =
      addRadioGroup("rgAccept", tr("Accept"),
                    {QStringLiteral("JSON"), QStringLiteral("XML"), QStringLiteral("CSV")}, 1);
  rgProtocol = protocolGroup;
  rgAccept = acceptGroup;
  grid->addWidget(protocolBox, 0, 4, 4, 1);
  grid->addWidget(acceptBox, 0, 5, 4, 1);

  auto* btnHelp = new QPushButton(tr("Help"));
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  auto* btnBeautify = new QPushButton(tr("Beautify"));
  btnBeautify->setObjectName(QStringLiteral("btnBeautify"));
  grid->addWidget(btnHelp, 0, 6);
  grid->addWidget(btnBeautify, 1, 6);
  grid->setColumnStretch(3, 1);

  connect(btnLogin, &QPushButton::clicked, this, &TfrmVorandTestMain::btnLoginClick);
  connect(btnLogout, &QPushButton::clicked, this, &TfrmVorandTestMain::btnLogoutClick);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmVorandTestMain::btnHelpClick);
  connect(btnBeautify, &QPushButton::clicked, this, &TfrmVorandTestMain::btnBeautifyClick);
  connect(rgProtocol, &QButtonGroup::idClicked, this, [this](int AId) {
    edtPort->setText(AId == 1 ? QStringLiteral("443") : QStringLiteral("80"));
    UpdateCurrentURL();
  });
  connect(rgAccept, &QButtonGroup::idClicked, this, [this] { UpdateCurrentURL(); });
  // Typing in any connection or login field rebuilds the URL of the page shown.
  for (QLineEdit* edit :
       {edtHost, edtPort, edtUsername, edtPassword, edtWorkstation, edtAuthToken, edtPoweredBy})
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateCurrentURL(); });
  return panel;
}

TfrmVorandTestMain::TResourcePage TfrmVorandTestMain::CreateReadPage(
    TMethod AMethod, const TResourcePageInfo& AInfo) {
  const char* prefix = kMethodNames[int(AMethod)].Prefix;
  TResourcePage page;
  page.Info = &AInfo;
  page.Caption = Text(AInfo.Caption);
  page.Page = new QWidget;
  page.Page->setObjectName(ObjectName("pg", AInfo.Caption, "") + QLatin1String(prefix));
  auto* layout = new QVBoxLayout(page.Page);

  auto* boxes = new QWidget;
  auto* grid = new QGridLayout(boxes);
  int index = 0;
  for (const TAttributeCaption& caption : AInfo.ReadBoxes) {
    TBox box;
    box.Some = caption.Some;
    box.Check = new QCheckBox(Text(caption.Caption));
    box.Check->setToolTip(box.Check->text());
    box.Check->setProperty("attribute", box.Check->text());
    box.Check->setChecked(caption.Some);
    grid->addWidget(box.Check, index / kReadColumns, index % kReadColumns);
    connect(box.Check, &QCheckBox::toggled, this, [this] { UpdateGETURL(); });
    page.Boxes.push_back(box);
    ++index;
  }
  grid->setRowStretch(grid->rowCount(), 1);
  layout->addWidget(NewScrollBox(boxes), 1);

  auto* bottom = new QGridLayout;
  bottom->addWidget(new QLabel(tr("Filters (one per line)")), 0, 0);
  page.Filters = NewFilterMemo(ObjectName("mmo", AInfo.Caption, "Filters") + QLatin1String(prefix),
                               AInfo.ReadFilters);
  bottom->addWidget(page.Filters, 1, 0, 2, 1);
  connect(page.Filters, &QPlainTextEdit::textChanged, this, [this] { UpdateGETURL(); });
  if (AInfo.HasPaging) {
    page.Start = new QLineEdit(QStringLiteral("1"));
    page.Start->setObjectName(ObjectName("edt", AInfo.Caption, "Start"));
    page.Start->setProperty("tag", 0);
    page.Limit = new QLineEdit(QStringLiteral("0"));
    page.Limit->setObjectName(ObjectName("edt", AInfo.Caption, "Limit"));
    page.Limit->setProperty("tag", 1);
    for (QLineEdit* edit : {page.Start, page.Limit}) {
      edit->setMaximumWidth(90);
      connect(edit, &QLineEdit::textChanged, this, [this] { UpdateGETURL(); });
    }
    bottom->addWidget(new QLabel(tr("Start")), 1, 1);
    bottom->addWidget(page.Start, 1, 2);
    bottom->addWidget(new QLabel(tr("Limit")), 2, 1);
    bottom->addWidget(page.Limit, 2, 2);
  }
  layout->addLayout(bottom);
  return page;
}

TfrmVorandTestMain::TResourcePage TfrmVorandTestMain::CreateWritePage(
    TMethod AMethod, const TResourcePageInfo& AInfo) {
  const char* prefix = kMethodNames[int(AMethod)].Prefix;
  TResourcePage page;
  page.Info = &AInfo;
  page.Caption = Text(AInfo.Caption);
  page.Page = new QWidget;
  page.Page->setObjectName(ObjectName("pg", AInfo.Caption, "") + QLatin1String(prefix));
  auto* layout = new QVBoxLayout(page.Page);
  const auto update = [this, AMethod] { UpdateMethodURL(AMethod); };

  auto* boxes = new QWidget;
  auto* grid = new QGridLayout(boxes);
  int index = 0;
  for (const TAttributeCaption& caption : AInfo.WriteBoxes) {
    TBox box;
    box.Some = caption.Some;
    box.Check = new QCheckBox(Text(caption.Caption));
    box.Check->setToolTip(box.Check->text());
    box.Check->setProperty("attribute", box.Check->text());
    box.Check->setChecked(caption.Some);
    box.Value = new QLineEdit;
    box.Value->setProperty("attribute", box.Check->text());
    const int row = index / kWriteColumns;
    const int column = 2 * (index % kWriteColumns);
    grid->addWidget(box.Check, row, column);
    grid->addWidget(box.Value, row, column + 1);
    connect(box.Check, &QCheckBox::toggled, this, update);
    connect(box.Value, &QLineEdit::textChanged, this, update);
    page.Boxes.push_back(box);
    ++index;
  }
  grid->setRowStretch(grid->rowCount(), 1);
  layout->addWidget(NewScrollBox(boxes), 1);
  layout->addWidget(new QLabel(tr("Filters (one per line)")));
  page.Filters = NewFilterMemo(ObjectName("mmo", AInfo.Caption, "Filters") + QLatin1String(prefix),
                               AMethod == TMethod::Post ? AInfo.PostFilters : AInfo.PutFilters);
  connect(page.Filters, &QPlainTextEdit::textChanged, this, update);
  layout->addWidget(page.Filters);
  return page;
}

TfrmVorandTestMain::TResourcePage TfrmVorandTestMain::CreateDeletePage(
    const TResourcePageInfo& AInfo) {
  TResourcePage page;
  page.Info = &AInfo;
  page.Caption = Text(AInfo.Caption);
  page.Page = new QWidget;
  page.Page->setObjectName(ObjectName("pg", AInfo.Caption, "Delete"));
  auto* layout = new QVBoxLayout(page.Page);
  auto* rows = new QWidget;
  auto* grid = new QGridLayout(rows);
  int row = 0;
  for (std::string_view caption : AInfo.DeleteLabels) {
    auto* label = new QLabel(Text(caption));
    auto* edit = new QLineEdit;
    edit->setProperty("attribute", label->text());
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateDELETEURL(); });
    page.DeleteRows.emplace_back(label, edit);
    ++row;
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(NewScrollBox(rows));
  return page;
}

QWidget* TfrmVorandTestMain::CreateMethodPage(TMethod AMethod) {
  const TMethodNames& names = kMethodNames[int(AMethod)];
  TMethodPage& method = FMethods[size_t(AMethod)];
  method.Page = new QWidget;
  method.Page->setObjectName(QLatin1String(names.Page));
  auto* layout = new QVBoxLayout(method.Page);
  method.Resources = new QTabWidget;
  method.Resources->setObjectName(QLatin1String(names.Pages));
  method.Resources->setUsesScrollButtons(true);
  for (const TResourcePageInfo& info : ResourcePages()) {
    TResourcePage page = AMethod == TMethod::Get      ? CreateReadPage(AMethod, info)
                         : AMethod == TMethod::Delete ? CreateDeletePage(info)
                                                      : CreateWritePage(AMethod, info);
    method.Resources->addTab(page.Page, page.Caption);
    method.Pages.push_back(std::move(page));
  }
  layout->addWidget(method.Resources, 1);
  connect(method.Resources, &QTabWidget::currentChanged, this,
          [this, AMethod] { UpdateMethodURL(AMethod); });

  auto* buttons = new QHBoxLayout;
  const auto addButton = [&](const QString& ACaption, const char* ASuffix, auto AAction) {
    auto* button = new QPushButton(ACaption);
    button->setObjectName(QLatin1String("btn") + QLatin1String(names.Prefix) +
                          QLatin1String(ASuffix));
    connect(button, &QPushButton::clicked, this, AAction);
    buttons->addWidget(button);
    return button;
  };
  if (AMethod != TMethod::Delete) {
    addButton(tr("None"), "None", [this, AMethod] { CheckNone(AMethod); });
    addButton(tr("Some"), "Some", [this, AMethod] { CheckSome(AMethod); });
    addButton(tr("All"), "All", [this, AMethod] { CheckAll(AMethod); });
    addButton(tr("Run Multiple URLs"), "MultipleURLs",
              [this, AMethod] { btnMultipleURLsClick(AMethod); });
  }
  if (AMethod == TMethod::Get) {
    addButton(tr("Add"), "Add", [this] { btnAddClick(); });
    addButton(tr("Clear"), "Clear", [this] { btnClearClick(); });
  }
  buttons->addStretch(1);
  QPushButton* go = addButton(tr("Go"), "", [this, AMethod] { btnGoClick(AMethod); });
  go->setObjectName(QLatin1String(names.Go));
  go->setDefault(true);
  layout->addLayout(buttons);
  return method.Page;
}

QWidget* TfrmVorandTestMain::CreateMethodPages() {
  auto* left = new QWidget;
  auto* layout = new QVBoxLayout(left);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CreateLoginPanel());
  pcMethod = new QTabWidget;
  pcMethod->setObjectName(QStringLiteral("pcMethod"));
  for (TMethod method : {TMethod::Post, TMethod::Get, TMethod::Put, TMethod::Delete})
    pcMethod->addTab(CreateMethodPage(method), tr(kMethodNames[int(method)].Caption));
  pcMethod->setCurrentIndex(0);
  connect(pcMethod, &QTabWidget::currentChanged, this, [this] { UpdateCurrentURL(); });
  layout->addWidget(pcMethod, 1);

  auto* cache = new QGroupBox(tr("Multiple URLs (one per line)"));
  cache->setObjectName(QStringLiteral("pnlURLCache"));
  auto* cacheLayout = new QVBoxLayout(cache);
  mmoURLCache = NewMemo(QStringLiteral("mmoURLCache"), 90);
  cacheLayout->addWidget(mmoURLCache);
  layout->addWidget(cache);
  return left;
}

QWidget* TfrmVorandTestMain::CreateRightSide() {
  auto* right = new QWidget;
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(tr("Current URL")));
  mmoURL = NewMemo(QStringLiteral("mmoURL"), 0);
  mmoURL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmoURL->setMaximumHeight(110);
  layout->addWidget(mmoURL);
  layout->addWidget(new QLabel(tr("Request payload")));
  mmoPostBody = NewMemo(QStringLiteral("mmoPostBody"), 0);
  mmoPostBody->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(mmoPostBody, 1);
  auto* responseRow = new QHBoxLayout;
  responseRow->addWidget(new QLabel(tr("Response payload")));
  responseRow->addStretch(1);
  lblHTTPResponseNo = new QLabel;
  lblHTTPResponseNo->setObjectName(QStringLiteral("lblHTTPResponseNo"));
  QFont bold = lblHTTPResponseNo->font();
  bold.setBold(true);
  lblHTTPResponseNo->setFont(bold);
  responseRow->addWidget(lblHTTPResponseNo);
  layout->addLayout(responseRow);
  mmoResponse = NewMemo(QStringLiteral("mmoResponse"), 0);
  // A long error line (the server's reason phrase) wraps instead of running
  // past the pane's edge.
  mmoResponse->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  layout->addWidget(mmoResponse, 3);
  return right;
}

void TfrmVorandTestMain::LoadSettings() {
  QSettings settings;
  // The default host is a setting of the client; no server name is built in beyond the
  // local machine.
  const QString defaultHost =
      settings.value(QStringLiteral("Server/DefaultHost"), QStringLiteral("localhost")).toString();
  edtHost->setText(settings.value(QStringLiteral("Server/Host"), defaultHost).toString());
  edtPort->setText(
      settings.value(QStringLiteral("Server/Port"), QStringLiteral("8080")).toString());
  edtUsername->setText(settings.value(QStringLiteral("Login/UserName")).toString());
}

void TfrmVorandTestMain::SaveSettings() const {
  // The password is never stored.
  QSettings settings;
  settings.setValue(QStringLiteral("Server/Host"), edtHost->text().trimmed());
  settings.setValue(QStringLiteral("Server/Port"), edtPort->text().trimmed());
  settings.setValue(QStringLiteral("Login/UserName"), edtUsername->text().trimmed());
}

}  // namespace vorandtest
