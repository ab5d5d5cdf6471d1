#include "testclient/uVorandHttp.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vorandtest {

QByteArray THttpResult::Header(const QByteArray& AName) const {
  for (const auto& [name, value] : Headers)
    if (name.compare(AName, Qt::CaseInsensitive) == 0) return value;
  return {};
}

TVorandHttpClient::TVorandHttpClient(QObject* AParent) : QObject(AParent) {}

void TVorandHttpClient::SetCertificateQuestion(TCertificateQuestion AQuestion) {
  FQuestion = std::move(AQuestion);
}

void TVorandHttpClient::CloseConnections() { FManager.clearConnectionCache(); }

void TVorandHttpClient::HandleSslErrors(QNetworkReply* AReply, const QList<QSslError>& AErrors,
                                        bool& ARefused) {
  QSslCertificate peer;
  for (const QSslError& error : AErrors)
    if (!error.certificate().isNull()) peer = error.certificate();
  if (peer.isNull()) peer = AReply->sslConfiguration().peerCertificate();

  // A certificate the user accepted earlier in this session passes without asking again;
  // anything else is accepted only on an explicit yes.
  bool accepted = !peer.isNull() && FAcceptedCertificates.contains(peer);
  if (!accepted && FQuestion) {
    accepted = FQuestion(AReply->url(), AErrors);
    if (accepted && !peer.isNull()) FAcceptedCertificates.append(peer);
  }
  if (accepted) {
    AReply->ignoreSslErrors(AErrors);
    return;
  }
  ARefused = true;
}

THttpResult TVorandHttpClient::Send(const THttpRequest& ARequest) {
  THttpResult result;
  if (!ARequest.Url.isValid() || ARequest.Url.host().isEmpty()) {
    result.Error = TRequestError::Other;
    result.ErrorClass = QStringLiteral("EInvalidURL");
    result.ErrorMessage = QStringLiteral("Invalid URL: ") + ARequest.Url.toString();
    return result;
  }

  QNetworkRequest request(ARequest.Url);
  for (const auto& [name, value] : ARequest.Headers) request.setRawHeader(name, value);
  request.setTransferTimeout(ARequest.TimeoutMs);
  // The server speaks HTTP/1.1 only; skip the HTTP/2 negotiation.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  QBuffer body;
  body.setData(ARequest.Body);
  body.open(QIODevice::ReadOnly);
  const bool withBody = ARequest.Verb == "POST" || ARequest.Verb == "PUT";
  QNetworkReply* reply =
      FManager.sendCustomRequest(request, ARequest.Verb, withBody ? &body : nullptr);
  bool refusedCertificate = false;
  QList<QSslError> sslErrors;
  connect(reply, &QNetworkReply::sslErrors, this, [&](const QList<QSslError>& AErrors) {
    sslErrors = AErrors;
    HandleSslErrors(reply, AErrors, refusedCertificate);
  });
  QEventLoop loop;
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  result.Status = status.isValid() ? status.toInt() : 0;
  result.ReasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  result.Headers = reply->rawHeaderPairs();
  if (reply->isOpen()) result.Body = reply->readAll();
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorText = reply->errorString();
  reply->deleteLater();

  if (result.Status >= 400) {
    result.Error = TRequestError::HttpStatus;
    result.ErrorClass = QStringLiteral("EHTTPProtocolException");
    result.ErrorMessage =
        QStringLiteral("HTTP/1.1 %1 %2").arg(result.Status).arg(result.ReasonPhrase);
  } else if (refusedCertificate) {
    QStringList causes;
    for (const QSslError& e : sslErrors) causes << e.errorString();
    result.Error = TRequestError::TlsRefused;
    result.ErrorClass = QStringLiteral("ESSLError");
    result.ErrorMessage = QStringLiteral(
                              "The server's certificate could not be verified (%1); "
                              "the connection was refused.")
                              .arg(causes.join(QStringLiteral("; ")));
  } else if (error == QNetworkReply::NoError || result.Status > 0) {
    result.Error = TRequestError::None;
  } else if (error == QNetworkReply::RemoteHostClosedError) {
    result.Error = TRequestError::ConnectionAborted;
    result.ErrorClass = QStringLiteral("ESocketError");
    result.ErrorMessage = QStringLiteral("Connection aborted: ") + errorText;
  } else if (error == QNetworkReply::TimeoutError ||
             error == QNetworkReply::OperationCanceledError) {
    // The transfer timeout is the only thing that cancels a request here.
    result.Error = TRequestError::Timeout;
    result.ErrorClass = QStringLiteral("EReadTimeout");
    result.ErrorMessage =
        QStringLiteral("Read timed out after %1 s").arg(ARequest.TimeoutMs / 1000);
  } else {
    result.Error = TRequestError::Other;
    result.ErrorClass = QStringLiteral("ESocketError");
    result.ErrorMessage = errorText;
  }
  return result;
}

}  // namespace vorandtest
