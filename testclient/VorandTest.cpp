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
#include <cstdio>

#include "testclient/fVorandTestMain.h"

namespace {

// Exit status of a wrong command line.
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char* argv[]) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Vorand Test Utility"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this text and quit."));
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Show the version and quit."));
  const QCommandLineOption grab(QStringLiteral("grab"),
                                QStringLiteral("Write a picture of the window to <file> and quit."),
                                QStringLiteral("file"));
  const QCommandLineOption login(
      QStringLiteral("login"),
      QStringLiteral("With --grab: log in with the password in VORAND_TEST_PASSWORD and read the "
                     "page shown first."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(grab);
  parser.addOption(login);
  // Checked before the window system is opened: a wrong switch, --help and
  // --version need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments)) {
    // The argument as typed, when it is an unknown switch.
    QString shown = parser.errorText();
    const QStringList unknown = parser.unknownOptionNames();
    for (const QString& arg : arguments.mid(1)) {
      if (!arg.startsWith(QLatin1Char('-'))) continue;
      QString name = arg;
      while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
      name = name.section(QLatin1Char('='), 0, 0);
      if (unknown.contains(name)) {
        shown = QStringLiteral("unknown switch \"%1\"").arg(arg);
        break;
      }
    }
    std::fprintf(stderr, "VorandTest: %s (VorandTest --help lists the switches)\n",
                 qPrintable(shown));
    return kExitUsage;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr,
                 "VorandTest: unknown argument \"%s\" (VorandTest --help lists the switches)\n",
                 qPrintable(parser.positionalArguments().first()));
    return kExitUsage;
  }
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("VorandTest %s\n", VORAND_TEST_VERSION);
    return 0;
  }
  if (parser.isSet(login) && !parser.isSet(grab)) {
    std::fputs("VorandTest: --login works only with --grab\n", stderr);
    return kExitUsage;
  }
  if (parser.isSet(login) && qEnvironmentVariable("VORAND_TEST_PASSWORD").isEmpty()) {
    std::fputs("VorandTest: --grab --login needs the password in VORAND_TEST_PASSWORD\n", stderr);
    return kExitUsage;
  }

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("QuorvelSoftware"));
  QApplication::setApplicationName(QStringLiteral("VorandTest"));
  QApplication::setApplicationDisplayName(QStringLiteral("Vorand Test Utility"));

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
