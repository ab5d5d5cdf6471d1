#include "testclient/fVorandTestMain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>

#include "testclient/uBeautifyXML.h"

namespace vorandtest {

TfrmVorandTestMain::TfrmVorandTestMain(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("frmVorandTestMain"));
  setWindowTitle(tr("Vorand Test Utility"));
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(CreateMethodPages());
  splitter->addWidget(CreateRightSide());
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({800, 540});
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(splitter);
  resize(1360, 860);

  LoadSettings();
  FHttp.SetCertificateQuestion([this](const QUrl& AUrl, const QList<QSslError>& AErrors) {
    return AskCertificate(AUrl, AErrors);
  });
  FUpdateControls = true;
  FCreating = false;
}

TfrmVorandTestMain::~TfrmVorandTestMain() = default;

void TfrmVorandTestMain::SetMessageSink(TMessageSink ASink) { FMessageSink = std::move(ASink); }

void TfrmVorandTestMain::SetCertificateQuestion(TVorandHttpClient::TCertificateQuestion AQuestion) {
  FCertificateQuestion = std::move(AQuestion);
}

void TfrmVorandTestMain::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (!FActivated) {
    FActivated = true;
    UpdateCurrentURL();
  }
}

void TfrmVorandTestMain::closeEvent(QCloseEvent* AEvent) {
  SaveSettings();
  QWidget::closeEvent(AEvent);
}

void TfrmVorandTestMain::ShowMessage(TMessageKind AKind, const QString& ATitle,
                                     const QString& AText) {
  if (FMessageSink) {
    FMessageSink(AKind, ATitle, AText);
    return;
  }
  if (AKind == TMessageKind::Error)
    QMessageBox::critical(this, ATitle, AText);
  else
    QMessageBox::information(this, ATitle, AText);
}

bool TfrmVorandTestMain::AskCertificate(const QUrl& AUrl, const QList<QSslError>& AErrors) {
  if (FCertificateQuestion) return FCertificateQuestion(AUrl, AErrors);
  QStringList causes;
  for (const QSslError& error : AErrors) causes << error.errorString();
  QString subject;
  if (!AErrors.isEmpty() && !AErrors.first().certificate().isNull())
    subject = AErrors.first().certificate().subjectDisplayName();
  const QString text =
      tr("The certificate of %1 could not be verified:\n\n%2\n\nCertificate subject: %3\n\n"
         "Accept this certificate for the rest of this session? Choose No unless you know "
         "that this is your own test server.")
          .arg(AUrl.host(), causes.join(u'\n'), subject.isEmpty() ? tr("(none)") : subject);
  return QMessageBox::warning(this, tr("Untrusted certificate"), text,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

TServerAddress TfrmVorandTestMain::ServerAddress() const {
  return {rgProtocol->checkedId() == 1, edtHost->text(), edtPort->text()};
}

QString TfrmVorandTestMain::AcceptText() const {
  QAbstractButton* checked = rgAccept->checkedButton();
  return checked ? checked->text() : QString();
}

TfrmVorandTestMain::TMethod TfrmVorandTestMain::ShownMethod() const {
  return TMethod(pcMethod->currentIndex());
}

TfrmVorandTestMain::TResourcePage* TfrmVorandTestMain::ShownResourcePage(TMethod AMethod) {
  TMethodPage& method = FMethods[size_t(AMethod)];
  const int index = method.Resources->currentIndex();
  if (index < 0 || size_t(index) >= method.Pages.size()) return nullptr;
  return &method.Pages[size_t(index)];
}

void TfrmVorandTestMain::UpdateCurrentURL() {
  if (FCreating) return;
  UpdateMethodURL(ShownMethod());
}

void TfrmVorandTestMain::UpdateMethodURL(TMethod AMethod) {
  switch (AMethod) {
    case TMethod::Post:
      UpdatePOSTURL();
      break;
    case TMethod::Get:
      UpdateGETURL();
      break;
    case TMethod::Put:
      UpdatePUTURL();
      break;
    case TMethod::Delete:
      UpdateDELETEURL();
      break;
  }
}

void TfrmVorandTestMain::BuildReadURLFor(TMethod AMethod) {
  TResourcePage* page = ShownResourcePage(AMethod);
  if (!page) return;
  TReadPageState state;
  state.Caption = page->Caption;
  state.InvoiceColumns = AMethod == TMethod::Get && page->Caption == QLatin1String("Invoice");
  for (const TBox& box : page->Boxes)
    if (box.Check->isChecked()) state.CheckedCaptions << box.Check->text();
  if (page->Filters) state.FilterText = page->Filters->toPlainText();
  if (page->Start) state.StartText = page->Start->text();
  if (page->Limit) state.LimitText = page->Limit->text();
  const TReadURL url = BuildReadURL(ServerAddress(), state);
  if (url.MissingFilterMemo)
    ShowMessage(TMessageKind::Information, windowTitle(),
                tr("Did you build a page with no filter memo control?"));
  mmoURL->setPlainText(url.Url);
}

void TfrmVorandTestMain::BuildPayloadFor(TMethod AMethod) {
  BuildReadURLFor(AMethod);
  TResourcePage* page = ShownResourcePage(AMethod);
  if (!page) return;
  QList<TPayloadItem> items;
  for (const TBox& box : page->Boxes)
    if (box.Check->isChecked())
      items.append({box.Check->text(), box.Value ? box.Value->text() : QString()});
  mmoPostBody->setPlainText(BuildPayload(page->Caption, items, AcceptText()));
}

void TfrmVorandTestMain::UpdateGETURL() {
  if (FCreating) return;
  BuildReadURLFor(TMethod::Get);
  mmoPostBody->clear();
}

void TfrmVorandTestMain::UpdatePOSTURL() {
  if (FCreating) return;
  BuildPayloadFor(TMethod::Post);
}

void TfrmVorandTestMain::UpdatePUTURL() {
  if (FCreating) return;
  BuildPayloadFor(TMethod::Put);
}

void TfrmVorandTestMain::UpdateDELETEURL() {
  if (FCreating) return;
  TResourcePage* page = ShownResourcePage(TMethod::Delete);
  if (!page) return;
  QList<TDeleteFilter> filters;
  for (const auto& [label, edit] : page->DeleteRows) filters.append({label->text(), edit->text()});
  mmoURL->setPlainText(BuildDeleteURL(ServerAddress(), page->Caption, filters));
  mmoPostBody->clear();
}

void TfrmVorandTestMain::SetAllBoxes(TMethod AMethod, int AMode) {
  TResourcePage* page = ShownResourcePage(AMethod);
  if (!page) return;
  // Each change fires the box's toggled signal, which rebuilds the URL.
  for (const TBox& box : page->Boxes) box.Check->setChecked(AMode == 2 || (AMode == 1 && box.Some));
}

void TfrmVorandTestMain::CheckNone(TMethod AMethod) { SetAllBoxes(AMethod, 0); }
void TfrmVorandTestMain::CheckSome(TMethod AMethod) { SetAllBoxes(AMethod, 1); }
void TfrmVorandTestMain::CheckAll(TMethod AMethod) { SetAllBoxes(AMethod, 2); }

void TfrmVorandTestMain::btnBeautifyClick() {
  QString response = RemoveLeadingNumberLine(mmoResponse->toPlainText());
  if (AcceptText() == QLatin1String("XML")) response = BeautifyXML(response.trimmed());
  mmoResponse->setPlainText(response);
}

void TfrmVorandTestMain::btnHelpClick() {
  ShowMessage(TMessageKind::Information, tr("Help"),
              tr("Click Login first.\n\n"
                 "Once the Auth Token field has a value, pick a resource tab, select the "
                 "attributes you want with the check boxes and type filters, one per line. "
                 "Watch the URL being built in the Current URL box.\n\n"
                 "Click Go to send it to the server.\n\n"
                 "This tool is meant for testing, and for learning what the server's "
                 "interface can and cannot do."));
}

void TfrmVorandTestMain::btnAddClick() { mmoURLCache->appendPlainText(mmoURL->toPlainText()); }

void TfrmVorandTestMain::btnClearClick() { mmoURLCache->clear(); }

void TfrmVorandTestMain::btnGoClick(TMethod AMethod) {
  Q_UNUSED(AMethod);  // the verb follows the method page shown, which is the button's page
  SendRequest(mmoURL->toPlainText(), mmoPostBody->toPlainText());
}

}  // namespace vorandtest
