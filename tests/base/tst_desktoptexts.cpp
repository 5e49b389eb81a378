#include "testsupport.h"
#include "base/desktoptexts.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestDesktopTexts : public QObject {
    Q_OBJECT
private slots:
    // Qt's own windows read in Traditional Chinese: the standard buttons of
    // the message boxes here, the file and print dialogs from the same
    // catalogue; message boxes write in the outline Ming face (the message
    // box itself is looked at in a screenshot).
    void chineseButtonsAndOutlineFont()
    {
        QVERIFY2(InstallDesktopTexts(), "Qt's zh_TW translations are not installed (qt6-translations-l10n)");
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        const std::pair<QMessageBox::StandardButton, const char16_t *> names[] = {
            {QMessageBox::Yes, u"是"}, {QMessageBox::No, u"否"}, {QMessageBox::Ok, u"確定"}, {QMessageBox::Cancel, u"取消"}};
        for (auto [b, name] : names)
            QVERIFY2(box.button(b)->text().contains(QString::fromUtf16(name)), qPrintable(box.button(b)->text()));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存新檔"));

        const QFontInfo shown(MessageFont());
        QCOMPARE(shown.family(), QStringLiteral("AR PL UMing TW"));
        QVERIFY(shown.pointSizeF() >= 12);
    }
};

QS412_TEST_MAIN(TestDesktopTexts)
#include "tst_desktoptexts.moc"
