#pragma once
// TfrmVorandTestMain: the one window of VorandTest. A developer logs in to a VorandLite
// server, composes request URLs and payloads for each resource and verb from check boxes,
// value fields and filter lines, sends them and reads the answers. The URL (and, for POST
// and PUT, the payload) is rebuilt on every click, key and page change, so the Current URL
// box always shows exactly what "Go" sends. GUI thread only.

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "testclient/uAttributeCaptions.h"
#include "testclient/uRequestBuilder.h"
#include "testclient/uVorandHttp.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vorandtest {

// Background of the token and powered-by fields after a successful login.
inline const QColor kLoggedInColour{234, 245, 247};

class TfrmVorandTestMain : public QWidget {
  Q_OBJECT
 public:
  enum class TMethod { Post = 0, Get = 1, Put = 2, Delete = 3 };
  enum class TMessageKind { Information, Error };
  // Shows a message to the user (a message box by default; tests collect them instead).
  using TMessageSink =
      std::function<void(TMessageKind AKind, const QString& ATitle, const QString& AText)>;

  explicit TfrmVorandTestMain(QWidget* AParent = nullptr);
  ~TfrmVorandTestMain() override;

  void SetMessageSink(TMessageSink ASink);
  // Replaces the certificate question (a yes/no dialog by default).
  void SetCertificateQuestion(TVorandHttpClient::TCertificateQuestion AQuestion);

  // --- Operations of the window (public so that tests can drive them) ---
  void UpdateCurrentURL();
  void UpdateGETURL();
  void UpdatePOSTURL();
  void UpdatePUTURL();
  void UpdateDELETEURL();
  void SetFunctionalityBasedOnPoweredBy();
  // Sends AUrl (and ABody for POST and PUT) with the verb of the method page shown.
  void SendRequest(const QString& AUrl, const QString& ABody);
  // Check every box / no box / exactly the "Some" boxes of the resource page shown.
  void CheckAll(TMethod AMethod);
  void CheckNone(TMethod AMethod);
  void CheckSome(TMethod AMethod);

  // --- Button actions ---
  void btnLoginClick();
  void btnLogoutClick();
  void btnBeautifyClick();
  void btnHelpClick();
  void btnMultipleURLsClick(TMethod AMethod);
  void btnAddClick();
  void btnClearClick();
  void btnGoClick(TMethod AMethod);

  TMethod ShownMethod() const;
  bool UpdateControls() const { return FUpdateControls; }

 protected:
  void showEvent(class QShowEvent* AEvent) override;
  void closeEvent(class QCloseEvent* AEvent) override;

 private:
  // One attribute check box with its value edit (POST and PUT pages only).
  struct TBox {
    QCheckBox* Check = nullptr;
    QLineEdit* Value = nullptr;
    bool Some = false;
  };
  // One resource page of one method page.
  struct TResourcePage {
    QString Caption;
    QWidget* Page = nullptr;
    std::vector<TBox> Boxes;
    QPlainTextEdit* Filters = nullptr;
    QLineEdit* Start = nullptr;
    QLineEdit* Limit = nullptr;
    std::vector<std::pair<QLabel*, QLineEdit*>> DeleteRows;
    const TResourcePageInfo* Info = nullptr;
  };
  struct TMethodPage {
    QWidget* Page = nullptr;
    QTabWidget* Resources = nullptr;
    std::vector<TResourcePage> Pages;
  };

  // Construction (fVorandTestMain_Pages.cpp).
  QWidget* CreateLoginPanel();
  QWidget* CreateMethodPages();
  QWidget* CreateRightSide();
  QWidget* CreateMethodPage(TMethod AMethod);
  TResourcePage CreateReadPage(TMethod AMethod, const TResourcePageInfo& AInfo);
  TResourcePage CreateWritePage(TMethod AMethod, const TResourcePageInfo& AInfo);
  TResourcePage CreateDeletePage(const TResourcePageInfo& AInfo);
  void LoadSettings();
  void SaveSettings() const;

  // Helpers.
  TServerAddress ServerAddress() const;
  QString AcceptText() const;
  TResourcePage* ShownResourcePage(TMethod AMethod);
  void UpdateMethodURL(TMethod AMethod);
  void BuildReadURLFor(TMethod AMethod);
  void BuildPayloadFor(TMethod AMethod);
  void SetAllBoxes(TMethod AMethod, int AMode);
  void PaintLoginFields(const QColor& AColour);
  void ShowMessage(TMessageKind AKind, const QString& ATitle, const QString& AText);
  bool AskCertificate(const QUrl& AUrl, const QList<QSslError>& AErrors);
  void ApplyLegacySamples();
  void ShowStatus(const THttpResult& AResult);
  THttpResult SendLogin();

  // --- Controls (owned by the Qt parent tree) ---
  QLineEdit* edtUsername = nullptr;
  QLineEdit* edtPassword = nullptr;
  QLineEdit* edtWorkstation = nullptr;
  QPushButton* btnLogin = nullptr;
  QPushButton* btnLogout = nullptr;
  QLineEdit* edtAuthToken = nullptr;
  QLineEdit* edtPoweredBy = nullptr;
  QLineEdit* edtHost = nullptr;
  QLineEdit* edtPort = nullptr;
  QButtonGroup* rgProtocol = nullptr;  // 0 HTTP, 1 HTTPS
  QButtonGroup* rgAccept = nullptr;    // 0 JSON, 1 XML, 2 CSV
  QTabWidget* pcMethod = nullptr;
  QPlainTextEdit* mmoURLCache = nullptr;
  QPlainTextEdit* mmoURL = nullptr;
  QPlainTextEdit* mmoPostBody = nullptr;
  QPlainTextEdit* mmoResponse = nullptr;
  QLabel* lblHTTPResponseNo = nullptr;

  std::array<TMethodPage, 4> FMethods;
  TVorandHttpClient FHttp;
  TMessageSink FMessageSink;
  TVorandHttpClient::TCertificateQuestion FCertificateQuestion;
  bool FUpdateControls = true;
  bool FCreating = true;  // true while the controls are being made: no rebuilds yet
  bool FActivated = false;
};

}  // namespace vorandtest
