/*
 * Tests the confirmation box frmSure::SHOWMSG. The layout is checked for each ret flag: "N" or "n"
 * shows OK alone, "Y" adds Cancel, and option text adds a third button. Short mode lowers the
 * height, and a blank message hides the message label. Geometry is captured in twips inside the
 * answer callback, while the window is shown. The test also checks what SHOWMSG returns for each
 * button and what OptionPressed reports afterwards.
 */
#include "testsupport.h"
#include "dialogs/frmSure.h"
#include "base/twips.h"
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// Holds button visibility and x positions in twips. The data rows give -1 for buttons they expect
// hidden, and those positions are never compared.
struct Layout {
    bool cancel, option, message;
    int okLeft, cancelLeft, optionLeft, height;
};

// Geometry as the window had it while shown, in twips (client height + 510 of title bar and borders).
Layout capture(frmSure &w)
{
    // isVisibleTo(&w) judges visibility relative to the dialog itself.
    return {w.cmdCancel->isVisibleTo(&w), w.cmdOption->isVisibleTo(&w), w.ela1->isVisibleTo(&w),
            PxToTwips(w.cmdOK->x()), PxToTwips(w.cmdCancel->x()), PxToTwips(w.cmdOption->x()),
            PxToTwips(w.height()) + 510};
}
} // namespace

class TestFrmSure : public QObject {
    Q_OBJECT
private slots:
    void layouts_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("ret");
        QTest::addColumn<bool>("shortSize");
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("optionShown");
        QTest::addColumn<bool>("message");
        QTest::addColumn<int>("okLeft");
        QTest::addColumn<int>("cancelLeft");
        QTest::addColumn<int>("optionLeft");
        QTest::addColumn<int>("height");
        // (6195 - 1440) / 2 = 2377; (6195 - 1440 - 1380) / 3 = 1125; gap (6195-1440-1380-960-10)/3 = 801
        QTest::newRow("N: OK alone, centred") << "請指定分店代號" << "N" << false << "" << false << false << true << 2377 << -1 << -1 << 5910;
        QTest::newRow("n: like N") << "請指定分店代號" << "n" << false << "" << false << false << true << 2377 << -1 << -1 << 5910;
        // OK sits at 1125, and Cancel at 1125 + 1440 + 1125 = 3690.
        QTest::newRow("Y: equal gaps") << "確定嗎?" << "Y" << false << "" << true << false << true << 1125 << 3690 << -1 << 5910;
        // Taking widths of 960 for the option, 1440 for OK and 1380 for Cancel with a gap of 801:
        // option at 10, OK at 10 + 960 + 801 = 1771, and Cancel at 1771 + 1440 + 801 = 4012.
        QTest::newRow("Y with option") << "確定嗎?" << "Y" << false << "選項" << true << true << true << 1771 << 4012 << 10 << 5910;
        QTest::newRow("short mode") << "確定嗎?" << "Y" << true << "" << true << false << true << 1125 << 3690 << -1 << 4200;
        QTest::newRow("blank message") << "   " << "N" << false << "" << false << false << false << 2377 << -1 << -1 << 5910;
    }
    void layouts()
    {
        QFETCH(QString, msg);
        QFETCH(QString, ret);
        QFETCH(bool, shortSize);
        QFETCH(QString, option);
        QFETCH(bool, cancel);
        QFETCH(bool, optionShown);
        QFETCH(bool, message);
        QFETCH(int, okLeft);
        QFETCH(int, cancelLeft);
        QFETCH(int, optionLeft);
        QFETCH(int, height);
        ScriptedModal &m = Scripted();
        Layout seen{};
        // The answer queue takes either a callable, as here, or a button name, as in answers().
        m.answers.enqueue(std::function<void(QWidget &)>([&](QWidget &w) {
            seen = capture(static_cast<frmSure &>(w));
            static_cast<frmSure &>(w).cmdOK->click();
        }));
        bool s = shortSize;
        QVERIFY(frmSure::instance().SHOWMSG(msg, "訊息視窗", ret, nullptr, "確定", "取消", s, option));
        QCOMPARE(seen.cancel, cancel);
        QCOMPARE(seen.option, optionShown);
        QCOMPARE(seen.message, message);
        // pixels are 15 twips: positions hold to within one pixel
        QVERIFY2(qAbs(seen.okLeft - okLeft) < 15, qPrintable(QString::number(seen.okLeft)));
        // Positions are checked only for buttons that were shown.
        if (seen.cancel)
            QVERIFY2(qAbs(seen.cancelLeft - cancelLeft) < 15, qPrintable(QString::number(seen.cancelLeft)));
        if (seen.option)
            QVERIFY(qAbs(seen.optionLeft - optionLeft) < 15);
        QCOMPARE(seen.height, height);
        QCOMPARE(m.shown.last().title, QStringLiteral("訊息視窗"));
        QCOMPARE(m.shown.last().text, msg);
        // The box is hidden again once SHOWMSG returns.
        QVERIFY(frmSure::instance().isHidden());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("optionFlag");
        QTest::newRow("OK") << "cmdOK" << true << false;
        QTest::newRow("Cancel") << "cmdCancel" << false << false;
        QTest::newRow("option") << "cmdOption" << true << true;
        QTest::newRow("title-bar close") << "close" << false << false;
    }
    void answers()
    {
        QFETCH(QString, button);
        QFETCH(bool, result);
        QFETCH(bool, optionFlag);
        ScriptedModal &m = Scripted();
        // an earlier OK must not leak into a later close
        m.answers.enqueue(QStringLiteral("cmdOK"));
        bool s = false;
        QVERIFY(frmSure::instance().SHOWMSG("x", "", "Y", nullptr, "確定", "取消", s, "選項"));
        m.answers.enqueue(button);
        // The option button also counts as a yes, and only that button makes OptionPressed true.
        QCOMPARE(frmSure::instance().SHOWMSG("x", "", "Y", nullptr, "確定", "取消", s, "選項"), result);
        QCOMPARE(frmSure::instance().OptionPressed(), optionFlag);
    }
};

QS412_TEST_MAIN(TestFrmSure)
#include "tst_frmsure.moc"
