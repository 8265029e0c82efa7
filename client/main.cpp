#include "my_app.hpp"
#include "providers/preference_store.hpp"
#include "services/console.hpp"
#include "services/parent_watch.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

// The service starts the client with "--port=" and "--parent-pid="; the port is not read (the client
// always calls 8081), and Qt leaves options it does not know alone. The client ends itself once the
// process named by "--parent-pid=" has gone.
int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tivra"));

    const QString storeFolder = QFileInfo(tivra::PreferenceStore::defaultPath()).absolutePath();
    if (!QDir().mkpath(storeFolder))
        tivra::consoleLog(QStringLiteral("Preference store registration failed: cannot create ") + storeFolder);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    std::unique_ptr<tivra::ParentWatch> parentWatch;
    if (auto parent = tivra::parentPidArgument(QCoreApplication::arguments())) {
        parentWatch = std::make_unique<tivra::ParentWatch>(*parent);
        QObject::connect(parentWatch.get(), &tivra::ParentWatch::parentGone, &app, [parent] {
            tivra::consoleLog(QStringLiteral("Parent process %1 is gone; tivra ends.").arg(*parent));
            QCoreApplication::quit();
        });
    }

    tivra::MyApp root;
    root.show();
    return QApplication::exec();
}
