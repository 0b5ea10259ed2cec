// The main of the UI tests: one QApplication on the offscreen platform for every test, in the
// application's style.
#include "ui/quillon_style.h"

#include <QApplication>

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quillon::QuillonStyle::install();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
