// The thread a long list lays out its rows on: the rows in the order given,
// a failure told to the poster, and nothing left running when it goes.
#include "run/orderedworker.h"
#include <QtTest>
#include <atomic>
#include <stdexcept>

class TestOrderedWorker : public QObject {
    Q_OBJECT
private slots:
    // Across the batches it hands over, and again after a wait, every piece
    // runs once, in order, on a thread other than the poster's.
    void orderAcrossBatches()
    {
        OrderedWorker w;
        std::vector<int> seen;
        std::atomic<bool> onPoster{false};
        const auto poster = std::this_thread::get_id();
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 1000; ++i)
                w.Post([&, i, round] {
                    onPoster = onPoster || std::this_thread::get_id() == poster;
                    seen.push_back(round * 1000 + i);
                });
            w.Wait();
            QCOMPARE(int(seen.size()), (round + 1) * 1000);
        }
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(seen[size_t(i)], i);
        QVERIFY(!onPoster);
    }

    // A piece that fails stops the ones after it, and its failure comes out
    // of the next wait, once; the worker serves on afterwards.
    void failureReachesThePoster()
    {
        OrderedWorker w;
        int ran = 0;
        for (int i = 0; i < 500; ++i)
            w.Post([&, i] {
                if (i == 300)
                    throw std::runtime_error("row 300");
                ++ran;
            });
        try {
            w.Wait();
            QFAIL("the failure was not thrown");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("row 300"));
        }
        QCOMPARE(ran, 300);
        w.Wait();
        w.Post([&] { ++ran; });
        w.Wait();
        QCOMPARE(ran, 301);
    }

    // Going away (a cancelled report) drops what has not begun and waits
    // for the piece under way, which may use what the owner holds.
    void goesAwayWithWorkPending()
    {
        std::atomic<int> ran{0};
        std::atomic<bool> gate{false};
        QElapsedTimer clock;
        {
            OrderedWorker w;
            // held at the first piece while the rest piles up, the worker
            // then takes the pile on at once: 4 s of work
            w.Post([&] {
                while (!gate)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            for (int i = 0; i < 4000; ++i)
                w.Post([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++ran;
                });
            gate = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            clock.start();
        }
        const int atEnd = ran.load();
        QVERIFY2(atEnd < 4000, "nothing was dropped");
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QCOMPARE(ran.load(), atEnd);
    }
};

QTEST_APPLESS_MAIN(TestOrderedWorker)
#include "tst_orderedworker.moc"
