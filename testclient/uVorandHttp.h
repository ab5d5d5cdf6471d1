#pragma once
// The test client's HTTP(S) layer over Qt Network. One request at a time, sent from the
// GUI thread and waited for in a local event loop, so the window keeps painting while the
// server works. Failures are returned as values, never raised.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <functional>

namespace vorandtest {

// Read timeouts: the login waits 10 s for data, every other request 30 s.
inline constexpr int kLoginTimeoutMs = 10'000;
inline constexpr int kRequestTimeoutMs = 30'000;

enum class TRequestError {
  None,               // an answer with a status below 400
  HttpStatus,         // the server answered with an error status (Status, Body are set)
  ConnectionAborted,  // the connection was dropped before the answer was complete
  Timeout,            // no data within the read timeout
  TlsRefused,         // the server's certificate did not verify and was not accepted
  Other               // refused connection, unknown host, bad URL, ...
};

struct THttpRequest {
  QByteArray Verb;  // "GET", "POST", "PUT", "DELETE"
  QUrl Url;
  QList<QPair<QByteArray, QByteArray>> Headers;  // sent as given
  QByteArray Body;                               // sent for POST and PUT
  int TimeoutMs = kRequestTimeoutMs;
};

struct THttpResult {
  int Status = 0;  // 0 when no HTTP answer arrived
  QString ReasonPhrase;
  QByteArray Body;
  QList<QPair<QByteArray, QByteArray>> Headers;
  TRequestError Error = TRequestError::None;
  QString ErrorClass;    // short class-like name for the response box, e.g. "ESocketError"
  QString ErrorMessage;  // human-readable cause

  // Value of the answer header, looked up without regard to letter case; empty if absent.
  QByteArray Header(const QByteArray& AName) const;
};

class TVorandHttpClient : public QObject {
  Q_OBJECT
 public:
  // Asked when a server certificate does not verify: true accepts that certificate for the
  // rest of this session (for this client object), false refuses the connection. Called on
  // the GUI thread while the request waits. Without a question every such certificate is
  // refused.
  using TCertificateQuestion =
      std::function<bool(const QUrl& AUrl, const QList<QSslError>& AErrors)>;

  explicit TVorandHttpClient(QObject* AParent = nullptr);

  void SetCertificateQuestion(TCertificateQuestion AQuestion);

  // Sends the request and waits for the whole answer or a failure. GUI thread only. While
  // it waits, user input to the windows is held back (so no second request can start);
  // painting and a certificate question's dialog go on.
  THttpResult Send(const THttpRequest& ARequest);

  // Drops the kept-alive connections (the next request opens a new one).
  void CloseConnections();

  // Certificates accepted by the user in this session.
  const QList<QSslCertificate>& AcceptedCertificates() const { return FAcceptedCertificates; }

 private:
  void HandleSslErrors(class QNetworkReply* AReply, const QList<QSslError>& AErrors,
                       bool& ARefused);

  QNetworkAccessManager FManager;
  TCertificateQuestion FQuestion;
  QList<QSslCertificate> FAcceptedCertificates;
};

}  // namespace vorandtest
