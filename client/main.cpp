#include "my_app.hpp"
#include "providers/preference_store.hpp"
#include "services/console.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

// The service starts the client with "--port=" and "--parent-pid="; neither is read, and Qt leaves
// options it does not know alone.
int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tivra"));

    const QString storeFolder = QFileInfo(tivra::PreferenceStore::defaultPath()).absolutePath();
    if (!QDir().mkpath(storeFolder))
        tivra::consoleLog(QStringLiteral("Preference store registration failed: cannot create ") + storeFolder);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    tivra::MyApp root;
    root.show();
    return QApplication::exec();
}
