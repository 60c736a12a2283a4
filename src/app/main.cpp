// Corvel: the desktop companion of the thinking-state service, living in the system tray.
#include "Allocator.h"
#include "AppDelegate.h"
#include "CredentialStore.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Imports the statically linked CorvelPlugin QML module so its types resolve.
Q_IMPORT_QML_PLUGIN(CorvelPlugin)

namespace {
// Both parser paths add these same options, so help output lists them either way.
struct Options
{
    QCommandLineOption toggle{QStringLiteral("toggle"),
                              QStringLiteral("Show or hide the quick-recall panel (bind it to a shortcut).")};
    QCommandLineOption baseUrl{QStringLiteral("api-base-url"),
                               QStringLiteral("Use this service address from now on."), QStringLiteral("URL")};

    void addTo(QCommandLineParser &parser)
    {
        parser.setApplicationDescription(QStringLiteral("Corvel: recall your thinking from the system tray."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({toggle, baseUrl});
    }
};

// --help and --version answer without a display.
bool onlyAsksForInformation(int argc, char *argv[])
{
    // Scans raw arguments before any application object exists, so these requests never need the
    // GUI application.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    if (onlyAsksForInformation(argc, argv)) {
        QCoreApplication info(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("corvel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(CORVEL_VERSION));
        QCommandLineParser parser;
        Options options;
        options.addTo(parser);
        // For these options process prints the text and ends the process, so the return is not
        // reached.
        parser.process(info); // prints and exits
        return 0;
    }

    // Runs before the application allocates, so the larger thresholds cover those allocations.
    corvel::tuneAllocator();

    // The software scene graph keeps a small tray app small; QT_QUICK_BACKEND still decides.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvel"));
    QApplication::setApplicationName(QStringLiteral("Corvel"));
    QApplication::setApplicationVersion(QStringLiteral(CORVEL_VERSION));
    // Hiding or closing the panel window must not end a tray app.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);
    const QCommandLineOption &toggle = options.toggle;
    const QCommandLineOption &baseUrl = options.baseUrl;

    // Stored before the single-instance check, so a second launch with --api-base-url still saves
    // the address before handing over and exiting.
    if (parser.isSet(baseUrl))
        corvel::CredentialStore::setApiBaseUrl(parser.value(baseUrl));

    // One instance per user: a second launch toggles the running one's panel.
    if (corvel::SingleInstance::askRunningToToggle())
        return 0;
    // The result of listen is not checked; the app runs on either way.
    corvel::SingleInstance::Server instance;
    instance.listen();

    corvel::AppDelegate delegate;
    // Later launches toggle the panel through this connection.
    QObject::connect(&instance, &corvel::SingleInstance::Server::toggleRequested, &delegate,
                     [&delegate] { delegate.togglePanel(); });
    // terminate runs as the event loop ends, while delegate still exists.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &corvel::AppDelegate::terminate);
    delegate.launch();
    // Runs after launch, so --toggle on a first launch opens the panel at startup.
    if (parser.isSet(toggle))
        delegate.togglePanel();
    return app.exec();
}
