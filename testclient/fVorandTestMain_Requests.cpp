// What the window sends: requests of the method pages, login, logout and the multiple-URL
// run. Every failure ends up in the status label, the response box or a message box; none
// leaves these operations as an exception.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

#include "testclient/fVorandTestMain.h"

namespace vorandtest {
namespace {

const QByteArray kTokenHeader = QByteArrayLiteral("vor-auth-token");
const QByteArray kPoweredByHeader = QByteArrayLiteral("X-Powered-By");

QByteArray VerbOf(TfrmVorandTestMain::TMethod AMethod) {
  switch (AMethod) {
    case TfrmVorandTestMain::TMethod::Post:
      return QByteArrayLiteral("POST");
    case TfrmVorandTestMain::TMethod::Put:
      return QByteArrayLiteral("PUT");
    case TfrmVorandTestMain::TMethod::Delete:
      return QByteArrayLiteral("DELETE");
    case TfrmVorandTestMain::TMethod::Get:
      break;
  }
  return QByteArrayLiteral("GET");
}

// What the user reads: the server's status line ("HTTP/1.1 400 Invalid
// Request: ...") or the cause of a failed connection, without the class-like
// name the result carries for the log.
QString ErrorLine(const THttpResult& AResult) { return AResult.ErrorMessage; }

}  // namespace

void TfrmVorandTestMain::ShowStatus(const THttpResult& AResult) {
  lblHTTPResponseNo->setText(AResult.Status > 0 ? QString::number(AResult.Status) : QString());
}

void TfrmVorandTestMain::SendRequest(const QString& AUrl, const QString& ABody) {
  if (FUpdateControls) mmoResponse->clear();
  const TMethod method = ShownMethod();
  THttpRequest request;
  request.Verb = VerbOf(method);
  request.Url = QUrl(AUrl.trimmed(), QUrl::TolerantMode);
  request.Headers = {{"Accept", AcceptMime(AcceptText()).toUtf8()},
                     {kTokenHeader, edtAuthToken->text().trimmed().toUtf8()}};
  if (method == TMethod::Post || method == TMethod::Put) request.Body = ABody.toUtf8();
  request.TimeoutMs = kRequestTimeoutMs;

  const THttpResult result = FHttp.Send(request);
  if (method == TMethod::Post || method == TMethod::Put) FHttp.CloseConnections();
  if (!FUpdateControls) return;

  ShowStatus(result);
  const QString answer = QString::fromUtf8(result.Body);
  switch (result.Error) {
    case TRequestError::None:
      if (method == TMethod::Get)
        mmoResponse->setPlainText(answer);
      else if (method == TMethod::Delete)
        mmoResponse->clear();
      else
        mmoResponse->appendPlainText(answer);
      break;
    case TRequestError::HttpStatus:
      // Error statuses are shown, never raised: the error line, then the server's body.
      mmoResponse->setPlainText(ErrorLine(result));
      if (!answer.isEmpty()) mmoResponse->appendPlainText(answer);
      break;
    default:
      mmoResponse->appendPlainText(ErrorLine(result));
      break;
  }
}

THttpResult TfrmVorandTestMain::SendLogin() {
  THttpRequest request;
  request.Verb = QByteArrayLiteral("POST");
  request.Url = QUrl(SchemeHostPort(ServerAddress()) + QStringLiteral("/v1/rest/auth"));
  request.Headers = {{"vor-auth-username", edtUsername->text().trimmed().toUtf8()},
                     {"vor-auth-password", edtPassword->text().trimmed().toUtf8()},
                     {"vor-auth-workstation", edtWorkstation->text().trimmed().toUtf8()}};
  request.TimeoutMs = kLoginTimeoutMs;
  return FHttp.Send(request);
}

void TfrmVorandTestMain::PaintLoginFields(const QColor& AColour) {
  for (QLineEdit* edit : {edtAuthToken, edtPoweredBy}) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, AColour);
    edit->setPalette(palette);
  }
}

void TfrmVorandTestMain::btnLoginClick() {
  edtAuthToken->clear();
  edtPoweredBy->clear();
  PaintLoginFields(Qt::white);
  repaint();

  THttpResult result = SendLogin();
  // A connection aborted on the way (typically a kept-alive connection the server had
  // dropped) is worth exactly one more try.
  if (result.Error == TRequestError::ConnectionAborted) result = SendLogin();
  FHttp.CloseConnections();
  ShowStatus(result);

  if (result.Error != TRequestError::None) {
    PaintLoginFields(Qt::red);
    QString text = ErrorLine(result);
    if (!result.Body.isEmpty()) text += u'\n' + QString::fromUtf8(result.Body);
    ShowMessage(TMessageKind::Error, tr("Login failed"), text);
    return;
  }
  const QString body = QString::fromUtf8(result.Body);
  if (result.Status == 200) {
    edtAuthToken->setText(QString::fromUtf8(result.Header(kTokenHeader)));
    edtPoweredBy->setText(QString::fromUtf8(result.Header(kPoweredByHeader)));
    PaintLoginFields(kLoggedInColour);
    SetFunctionalityBasedOnPoweredBy();
    btnLogout->setEnabled(true);
    SaveSettings();
  } else {
    PaintLoginFields(Qt::white);
    ShowMessage(TMessageKind::Information, tr("Login"), body);
  }
  if (!body.isEmpty()) mmoResponse->appendPlainText(body);
  if (edtPoweredBy->text() == QLatin1String(kLegacyPoweredBy.data(), kLegacyPoweredBy.size()))
    ApplyLegacySamples();
}

void TfrmVorandTestMain::btnLogoutClick() {
  if (edtAuthToken->text().isEmpty()) return;
  THttpRequest request;
  request.Verb = QByteArrayLiteral("DELETE");
  request.Url = QUrl(SchemeHostPort(ServerAddress()) + QStringLiteral("/v1/rest/auth"));
  request.Headers = {{"Accept", "text/xml"},
                     {kTokenHeader, edtAuthToken->text().trimmed().toUtf8()}};
  request.TimeoutMs = kRequestTimeoutMs;
  const THttpResult result = FHttp.Send(request);
  ShowStatus(result);
  if (result.Error != TRequestError::None) mmoResponse->appendPlainText(ErrorLine(result));

  edtAuthToken->clear();
  edtPoweredBy->clear();
  PaintLoginFields(Qt::red);
  btnLogout->setEnabled(false);
}

void TfrmVorandTestMain::ApplyLegacySamples() {
  for (TResourcePage& page : FMethods[size_t(TMethod::Get)].Pages) {
    if (!page.Filters) continue;
    QStringList lines;
    for (std::string_view line : page.Info->LegacyFilters)
      lines << QString::fromUtf8(line.data(), qsizetype(line.size()));
    page.Filters->setPlainText(lines.join(u'\n'));
  }
}

void TfrmVorandTestMain::SetFunctionalityBasedOnPoweredBy() {
  // The server has no resource class for these documents; their tabs only confuse.
  for (TMethodPage& method : FMethods)
    for (int i = 0; i < method.Resources->count(); ++i)
      for (std::string_view hidden : kUnservedPages)
        if (method.Resources->tabText(i) == QLatin1String(hidden.data(), hidden.size()))
          method.Resources->setTabVisible(i, false);
}

void TfrmVorandTestMain::btnMultipleURLsClick(TMethod AMethod) {
  QElapsedTimer timer;
  timer.start();
  FUpdateControls = false;
  {
    const auto restore = qScopeGuard([this] { FUpdateControls = true; });
    const QStringList lines = mmoURLCache->toPlainText().split(u'\n');
    for (const QString& line : lines) {
      if (line.trimmed().isEmpty()) continue;
      SendRequest(line, QString());
      btnGoClick(AMethod);
    }
  }
  ShowMessage(TMessageKind::Information, windowTitle(),
              tr("Time to execute: ") + FormatElapsed(timer.elapsed()));
}

}  // namespace vorandtest
