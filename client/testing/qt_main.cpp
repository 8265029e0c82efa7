#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest inside a Qt application: widgets, timers and sockets need one, and the offscreen
// platform keeps the tests off any display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
