/*
 * Drives an archive export through the dashboard screen and checks the three ways it can end:
 * cancelled, saved and stalled. Each test scripts the server's stream, starts the export with a
 * path so that no file dialog opens, and then waits on the event loop for the outcome. The checks
 * cover the message box, the export button, the target folder and the console line, so they depend
 * on the exact wording used by the screen.
 */
#include "screens/dashboard_screen.hpp"
#include "sections/prediction_section.hpp"
#include "testing/dashboard_fixture.hpp"
#include "testing/wait.hpp"
#include "theme_provider.hpp"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace tivra {
namespace {

using namespace std::chrono_literals;
using testing::StreamScript;
using testing::waitUntil;

// The export as the user meets it: the dashboard on the real provider and API client, the export
// streamed by a server on loopback, the file in a temporary folder.
class DashboardExport : public testing::DashboardTest {
protected:
    void SetUp() override
    {
        DashboardTest::SetUp();
        openDashboard();
        // A short idle limit keeps the stalled test quick; its expected message quotes this value
        // as "1 s", so the two change together.
        api->setExportIdleLimit(1s);
        target = dir.filePath(QStringLiteral("내보내기/orvane-archive.csv"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("내보내기")));
    }

    QMessageBox* message() const { return screen->findChild<QMessageBox*>(); }
    // Hidden files are listed as well, so a leftover partial file with a hidden name would also
    // fail the emptiness checks.
    QStringList exportFolder() const
    {
        return QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden);
    }
    QPushButton* exportButton() const { return screen->predictionSection()->exportButton(); }

    QString target;
};

TEST_F(DashboardExport, ASlowExportShowsItsProgressAndItsCancelLeavesNoFileAndNoMessage)
{
    // The stream is a full gibibyte, so the export is still running when the cancel button is
    // clicked.
    server.setStream("/api/export", StreamScript{1024ll * 1024 * 1024, 16 * 1024, 20});
    screen->exportArchiveTo(target);
    EXPECT_TRUE(screen->isExporting());
    EXPECT_FALSE(exportButton()->isEnabled());

    QProgressDialog* progress = nullptr;
    // Visibility alone would not do: the dialog starts with another label, and this prefix appears
    // once the first progress signal has arrived.
    ASSERT_TRUE(waitUntil([&] {
        progress = screen->findChild<QProgressDialog*>();
        return progress && progress->isVisible() && progress->labelText().startsWith(QStringLiteral("받은 기록: "));
    }));
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("기록 내보내기"));
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("취소"));
    QTest::mouseClick(cancel, Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !screen->isExporting(); }));
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_TRUE(exportFolder().isEmpty()) << exportFolder().join(' ').toStdString();
    // The server notices the closed connection in its own time, so this is waited for and not
    // checked at once.
    EXPECT_TRUE(waitUntil([&] { return server.streamed().open == 0; }));
    EXPECT_TRUE(server.streamed().clientClosed);
    // A cancelled export ends with an empty message, for which the screen opens no box.
    EXPECT_EQ(message(), nullptr);
    EXPECT_TRUE(console.contains(QStringLiteral("[TAVEN] Export to %1 cancelled").arg(target)));
}

TEST_F(DashboardExport, ASavedExportSaysWhereItWent)
{
    server.setStream("/api/export", StreamScript{200'000});
    screen->exportArchiveTo(target);
    ASSERT_TRUE(waitUntil([&] { return message() != nullptr; }));
    EXPECT_EQ(message()->text(), QStringLiteral("기록을 저장했습니다: ") + QDir::toNativeSeparators(target));
    EXPECT_EQ(message()->icon(), QMessageBox::Information);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file begins with the UTF-8 byte order mark, which the streamed body does not
    // contain; the rest must match byte for byte.
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("\xEF\xBB\xBF") + testing::ScriptedServer::streamBody(200'000));
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_TRUE(console.contains(QStringLiteral("[TAVEN] Exported the archive to ") + target));
}

TEST_F(DashboardExport, AStalledExportNamesTheLimitThatApplied)
{
    server.setStream("/api/export", StreamScript{1'000'000, 4096, 0, 100'000});
    screen->exportArchiveTo(target);
    ASSERT_TRUE(waitUntil([&] { return message() != nullptr; }));
    EXPECT_EQ(message()->text(), QStringLiteral("기록을 저장하지 못했습니다: the service sent no data for 1 s"));
    EXPECT_EQ(message()->icon(), QMessageBox::Warning);
    EXPECT_TRUE(exportFolder().isEmpty());
    // The progress dialog is removed with deleteLater, so the deferred deletions are delivered by
    // hand on each pass until it is gone.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen->findChild<QProgressDialog*>() == nullptr;
    }));
    EXPECT_TRUE(console.contains(QStringLiteral("[TAVEN] Exporting the archive to %1 failed: the service sent no "
                                                "data for 1 s")
                                     .arg(target)));
}

} // namespace
} // namespace tivra
