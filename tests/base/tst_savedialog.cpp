#include "testsupport.h"
#include "reportoutput/frmVSPBlank.h"
#include "startup/bmZQ0102.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

namespace {
// What the user does in the real save dialog once it is up: notes where it
// starts, types a name, picks a filter, saves.
struct DialogUser {
    QString startedIn;
    QSize opened;
    QString name;
    int filter = 0;
    void arm()
    {
        QTimer::singleShot(0, [this] { act(); });
    }
    void act()
    {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(20, [this] { act(); });
            return;
        }
        startedIn = dlg->directory().absolutePath();
        opened = dlg->size();
        // the filter picked from its list by keyboard, as a user would
        auto *types = dlg->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; types && i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(name);
        QMetaObject::invokeMethod(dlg, "accept");
    }
};
} // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
private slots:
    // The desktop save dialog: the documents folder the first time, then the
    // folder saved to last, per user; a bare name gets the chosen filter's
    // extension.
    void remembersFolderAndAddsExtension()
    {
        TempInstall inst;
        std::unique_ptr<Modal> scripted = SetModal(std::make_unique<DesktopModal>());
        const QString filter = QStringLiteral("csv檔案(*.csv)|*.csv|所有檔案|*.*|");
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString first = QFileInfo(docs).isDir() ? docs : QDir::homePath();
        QCOMPARE(SaveDialogFolder(), first);

        QTemporaryDir there;
        DialogUser user;
        user.name = there.path() + QStringLiteral("/報表");
        user.arm();
        QCOMPARE(modal().SaveFileName(QStringLiteral("另存新檔"), filter, QStringLiteral("票券回收統計表")),
                 there.path() + QStringLiteral("/報表.csv"));
        QCOMPARE(QDir(user.startedIn), QDir(first));

        // next time it starts there; "所有檔案" adds nothing, a typed extension stays
        const struct { QString typed; int filter; QString result; } cases[] = {
            {QStringLiteral("其他"), 1, QStringLiteral("其他")},
            {QStringLiteral("a.txt"), 0, QStringLiteral("a.txt")},
            {QStringLiteral("b"), 0, QStringLiteral("b.csv")},
        };
        for (const auto &c : cases) {
            DialogUser again;
            again.name = c.typed;
            again.filter = c.filter;
            again.arm();
            QCOMPARE(modal().SaveFileName(QStringLiteral("另存新檔"), filter, QStringLiteral("x")),
                     there.path() + QLatin1Char('/') + c.result);
            QCOMPARE(QDir(again.startedIn), QDir(there.path()));
        }
        // kept in the user's settings store, so the next start knows it too
        QCOMPARE(GetSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), QStringLiteral("SaveDir")), there.path());

        // a remembered folder that is gone: the documents folder again
        SaveSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), QStringLiteral("SaveDir"), there.path() + "/gone");
        QCOMPARE(SaveDialogFolder(), first);

        // cancelled: nothing chosen, nothing remembered
        QTimer::singleShot(0, [] {
            if (auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        QCOMPARE(modal().SaveFileName(QStringLiteral("另存新檔"), filter, QStringLiteral("x")), QString());
        SetModal(std::move(scripted));
    }

    // A caller that keeps a folder of its own for its file (the bank file)
    // proposes the whole path: the dialog starts there, with the name, and
    // the folder the exports share neither moves nor is followed.
    void ownFolderApartFromTheShared()
    {
        TempInstall inst;
        std::unique_ptr<Modal> scripted = SetModal(std::make_unique<DesktopModal>());
        const QString filter = QStringLiteral("台新註銷檔(*.txt)|*.txt|所有檔案(*)|*.*");
        QTemporaryDir own, shared;
        RememberSaveFolder(shared.path() + QStringLiteral("/x.csv"));

        DialogUser user;
        user.name = QStringLiteral("TaiShin-202611.txt");
        user.arm();
        QCOMPARE(modal().SaveFileName(QStringLiteral("另存新檔"), filter, own.path() + QStringLiteral("/TaiShin-202611.txt"), false),
                 own.path() + QStringLiteral("/TaiShin-202611.txt"));
        QCOMPARE(QDir(user.startedIn), QDir(own.path()));
        QCOMPARE(QDir(SaveDialogFolder()), QDir(shared.path()));
        // it opens large enough for its places, names, sizes and dates, and within the screen
        const QSize avail = QApplication::primaryScreen()->availableGeometry().size();
        QVERIFY2(user.opened.width() >= std::min(860, avail.width() * 9 / 10) && user.opened.width() <= avail.width() &&
                     user.opened.height() <= avail.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(user.opened.width()).arg(user.opened.height())));

        // a kept folder that is gone: the documents folder
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        RememberFolder(QStringLiteral("BankFileDir"), own.path() + QStringLiteral("/gone/a.txt"));
        QCOMPARE(RememberedFolder(QStringLiteral("BankFileDir")), QFileInfo(docs).isDir() ? docs : QDir::homePath());
        SetModal(std::move(scripted));
    }

    void filterSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << "csv檔案(*.csv)" << "csv";
        QTest::newRow("xls") << "xls檔案(*.xls)" << "xls";
        QTest::newRow("any") << "所有檔案 (*)" << "";
        QTest::newRow("two patterns") << "表格 (*.csv *.xls)" << "";
    }
    void filterSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QCOMPARE(FilterSuffix(filter), suffix);
    }

    // After a save the preview's status line tells where the file went, and
    // the program folder is the current folder again.
    void statusLineSaysWhere()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        frmVSPBlank w;
        w.ResetPage(2);
        w.AddFGLine(QStringLiteral("a|b"));
        QTemporaryDir there;
        const QString target = there.path() + QStringLiteral("/out.csv");
        QDir::setCurrent(there.path());
        m.answers.enqueue(target);
        w.cmdSaveDoc->click();
        QVERIFY(QFile::exists(target));
        QCOMPARE(w.lblStatus->text(), QStringLiteral("已存檔:") + QDir::toNativeSeparators(target));
        QCOMPARE(QDir::currentPath(), QDir(AppPath()).absolutePath());
        // a cancelled dialog leaves the line as it was
        w.cmdSaveXLS->click();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("已存檔:") + QDir::toNativeSeparators(target));
    }
};

QS412_TEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
