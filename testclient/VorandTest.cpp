// VorandTest: the desktop test client of VorandLite.
//   VorandTest                      the window
//   VorandTest --grab FILE [--login]
//       writes a picture of the window to FILE once it has been shown, then quits; with
//       --login it first logs in with the remembered user and the password from the
//       environment variable VORAND_TEST_PASSWORD and reads five customers. Used to make
//       the screenshot of the README.

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "testclient/fVorandTestMain.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("QuorvelSoftware"));
  QApplication::setApplicationName(QStringLiteral("VorandTest"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vorand Test Utility"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Vorand Test Utility"));
  parser.addHelpOption();
  const QCommandLineOption grab(QStringLiteral("grab"),
                                QStringLiteral("Write a picture of the window to <file> and quit."),
                                QStringLiteral("file"));
  const QCommandLineOption login(
      QStringLiteral("login"),
      QStringLiteral("With --grab: log in and read the page shown first."));
  parser.addOption(grab);
  parser.addOption(login);
  parser.process(app);

  vorandtest::TfrmVorandTestMain window;
  window.show();
  if (parser.isSet(grab)) {
    const QString file = parser.value(grab);
    const bool withLogin = parser.isSet(login);
    QTimer::singleShot(1500, &window, [&window, file, withLogin] {
      if (withLogin) {
        if (auto* password = window.findChild<QLineEdit*>(QStringLiteral("edtPassword")))
          password->setText(qEnvironmentVariable("VORAND_TEST_PASSWORD"));
        window.btnLoginClick();
        // The first five customers of subsidiary 1, laid out.
        if (auto* methods = window.findChild<QTabWidget*>(QStringLiteral("pcMethod")))
          methods->setCurrentIndex(int(vorandtest::TfrmVorandTestMain::TMethod::Get));
        if (auto* filters =
                window.findChild<QPlainTextEdit*>(QStringLiteral("mmoCustomerFiltersGET")))
          filters->setPlainText(QStringLiteral("\"Sbs No\",eq,1"));
        if (auto* limit = window.findChild<QLineEdit*>(QStringLiteral("edtCustomerLimit")))
          limit->setText(QStringLiteral("5"));
        window.btnGoClick(window.ShownMethod());
        window.btnBeautifyClick();
      }
      const bool saved = window.grab().save(file);
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return QApplication::exec();
}
