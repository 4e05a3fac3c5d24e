// Checks that fail while a modal dialog is open, for tst_modalscript: a run of this program fails, and must end.
#include "uitest.h"

#include <QDialog>
#include <QMessageBox>

using namespace uitest;

class FailingChecks : public QObject {
    Q_OBJECT

private slots:
    void init() { quietOffscreenPlatform(); }

    // Each helper's own check fails: the prompt has no answer box, the box no Yes, the dialog picks no file.
    void helperChecksFail_data()
    {
        QTest::addColumn<int>("helper");
        QTest::newRow("answer") << 0;
        QTest::newRow("pressInBox") << 1;
        QTest::newRow("chooseFile") << 2;
    }
    void helperChecksFail()
    {
        QFETCH(int, helper);
        const ModalScript::Step steps[] = {answer(QStringLiteral("x")), pressInBox(QMessageBox::Yes),
                                           chooseFile(QStringLiteral("/nowhere/page.html"))};
        ModalScript script{steps[helper]};
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvel"), QStringLiteral("text"), QMessageBox::Ok);
        box.exec();
    }

    // A check of the test's own fails in a step, and a second dialog opens after it.
    void ownCheckFailsInAStep()
    {
        ModalScript script{[](QWidget* dialog) { QCOMPARE(dialog->windowTitle(), QStringLiteral("another")); },
                           cancel()};
        QDialog first;
        first.setWindowTitle(QStringLiteral("first"));
        first.exec();
        QDialog second;
        second.exec();
    }

    // The run goes on after the failures.
    void theNextTestRuns() { QVERIFY(true); }
};

QTEST_MAIN(FailingChecks)
#include "failingchecks.moc"
