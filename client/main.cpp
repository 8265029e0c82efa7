#include "my_app.hpp"
#include "providers/preference_store.hpp"
#include "services/console.hpp"
#include "services/parent_watch.hpp"
#include "services/service_restart.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>

// The service starts the client with "--port=" and "--parent-pid="; the port is not read (the client
// always calls 8081), and Qt leaves options it does not know alone. The client ends itself once the
// process named by "--parent-pid=" has gone and the user has not started the service again.
int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tivra"));

    const QString storeFolder = QFileInfo(tivra::PreferenceStore::defaultPath()).absolutePath();
    if (!QDir().mkpath(storeFolder))
        tivra::consoleLog(QStringLiteral("Preference store registration failed: cannot create ") + storeFolder);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    tivra::MyApp root;
    std::unique_ptr<tivra::ParentWatch> parentWatch;
    if (auto parent = tivra::parentPidArgument(QCoreApplication::arguments())) {
        parentWatch = std::make_unique<tivra::ParentWatch>(*parent);
        QObject::connect(parentWatch.get(), &tivra::ParentWatch::parentGone, &app, [parent, &root, &app] {
            // A crashed service must not take the player's figures away with it: the dashboard says
            // so and offers to start it again; left alone, it closes after a while.
            const auto linger = tivra::stoppedLingerFromEnvironment();
            tivra::consoleLog(QStringLiteral("Parent process %1 is gone; tivra closes in %2 s unless the service is started again.")
                                  .arg(*parent)
                                  .arg(std::chrono::duration_cast<std::chrono::seconds>(linger).count()));
            root.svgDataProvider().markServiceStopped();
            QTimer::singleShot(linger, &app, [parent] {
                tivra::consoleLog(QStringLiteral("Parent process %1 is gone; tivra ends.").arg(*parent));
                QCoreApplication::quit();
            });
        });
    }

    root.show();
    return QApplication::exec();
}
