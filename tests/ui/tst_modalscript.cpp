// The window tests' modal helper: a check that fails while a dialog is open fails its test and lets the run end.
#include <QProcess>
#include <QtTest>

class TestModalScript : public QObject {
    Q_OBJECT

private slots:
    void aFailedCheckClosesItsDialog()
    {
        QProcess run;
        run.setProgram(QStringLiteral(QUORVEL_FAILING_CHECKS));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start();
        QVERIFY(run.waitForStarted());
        // Not a speed limit: a dialog left open waits forever, so this only tells a hang from an end.
        if (!run.waitForFinished(120'000)) {
            run.kill();
            run.waitForFinished();
            QFAIL(qPrintable("the run hung on an open dialog:\n" + QString::fromLocal8Bit(run.readAll())));
        }
        const QString log = QString::fromLocal8Bit(run.readAll());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        for (const char* failed : {"helperChecksFail(answer)", "helperChecksFail(pressInBox)",
                                   "helperChecksFail(chooseFile)", "ownCheckFailsInAStep()"})
            QVERIFY2(log.contains(QStringLiteral("FAIL!  : FailingChecks::") + QLatin1String(failed)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("PASS   : FailingChecks::theNextTestRuns()")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Totals: 3 passed, 4 failed")),
                 qPrintable(log)); // with initTestCase and cleanupTestCase
        QCOMPARE(run.exitCode(), 4);
    }
};

QTEST_GUILESS_MAIN(TestModalScript)
#include "tst_modalscript.moc"
