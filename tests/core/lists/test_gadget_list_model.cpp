/*
 * Checks a list model template that turns the properties of a gadget type into item roles and
 * replaces its rows by comparing the new list with the old one. The tests of change signals fill a
 * model with setRows, attach their spies and call setRows again, so the spies see only the second,
 * differential update. Qt Test runs a slot whose name ends in _data first and then calls the slot
 * it is named after once for each table row.
 */
#include "core/lists/gadget_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sample row type. The name is the key and equality takes in both members, so two rows with one
// name and different counts are the same row, changed, rather than a removal and an insertion.
struct Fruit
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int count MEMBER count)

public:
    QString name;
    int count = 0;

    struct KeyOf
    {
        const QString &operator()(const Fruit &fruit) const { return fruit.name; }
    };
    bool operator==(const Fruit &) const = default;
};

} // namespace

class TestGadgetListModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAreTheGadgetsProperties()
    {
        GadgetListModel<Fruit> model;
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.size(), 2);
        const int nameRole = names.key("name");
        const int countRole = names.key("count");
        QVERIFY(nameRole >= Qt::UserRole && countRole >= Qt::UserRole && nameRole != countRole);

        model.setRows({ { u"apple"_s, 3 }, { u"pear"_s, 1 } });
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1), nameRole).toString(), u"pear"_s);
        QCOMPARE(model.data(model.index(0), countRole).toInt(), 3);
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // countRole + 1 has to be a number that no role uses. If the roles were numbered with name
        // directly after count, this would return the fruit's name.
        QVERIFY(!model.data(model.index(0), countRole + 1).isValid());
    }

    // A changed row is reported as changed; the view keeps its delegates.
    void changesAreSmall()
    {
        GadgetListModel<Fruit> model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({ { u"apple"_s, 3 }, { u"pear"_s, 1 }, { u"plum"_s, 2 } });
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setRows({ { u"apple"_s, 3 }, { u"plum"_s, 5 } });
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(changed.count(), 1);
        // Pear leaves row 1 and plum moves up from row 2, so the change is expected at the new
        // row, 1. Apple is equal in both lists and gives no signal.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.at(1).count, 5);
    }

    // `count` follows inserts, removals and resets: its signal fires once
    // for each of them that changed the number of rows, and never else.
    void countFollowsTheRows_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("countSignals");

        const QStringList three { u"apple"_s, u"pear"_s, u"plum"_s };
        QTest::newRow("filled from empty") << QStringList() << three << 1;
        QTest::newRow("a row inserted") << QStringList { u"apple"_s, u"plum"_s } << three << 1;
        QTest::newRow("a row removed") << three << QStringList { u"apple"_s, u"plum"_s } << 1;
        // Apple at row 0 and plum at row 2 are not neighbours, so they go in two removals and the
        // count falls from 3 to 2 to 1.
        QTest::newRow("two runs removed: one signal each") << three << QStringList { u"pear"_s } << 2;
        QTest::newRow("emptied") << three << QStringList() << 1;
        // A reordering is one reset with as many rows as before.
        QTest::newRow("reordered: no change of count")
            << three << QStringList { u"plum"_s, u"pear"_s, u"apple"_s } << 0;
        // More than maxChangeRuns runs of changes: one reset to another count.
        QStringList many;
        QStringList others;
        // Even numbers stay, 1, 5, 9 and so on are replaced by b names, and 3, 7, 11 and so on
        // vanish. That leaves 40 + 20 = 60 rows of 80, with a kept row between the changes so that
        // they cannot join into a few long runs.
        for (int i = 0; i < 80; ++i) {
            many.append(u"a"_s + QString::number(i));
            if (i % 2 == 0)
                others.append(u"a"_s + QString::number(i));
            else if (i % 4 == 1)
                others.append(u"b"_s + QString::number(i));
        }
        QTest::newRow("reset to fewer rows") << many << others << 1;
        QTest::newRow("the same rows") << three << three << 0;
    }

    void countFollowsTheRows()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, countSignals);
        const auto fruits = [](const QStringList &names) {
            QList<Fruit> rows;
            for (const QString &name : names)
                rows.append({ name, 1 });
            return rows;
        };

        GadgetListModel<Fruit> model;
        model.setRows(fruits(before));
        QCOMPARE(model.count(), before.size());
        QCOMPARE(model.property("count").toInt(), before.size());
        QSignalSpy countChanged(&model, &CountedListModel::countChanged);
        model.setRows(fruits(after));
        QCOMPARE(model.count(), after.size());
        QCOMPARE(model.property("count").toInt(), after.size());
        QCOMPARE(countChanged.count(), countSignals);
    }
};

QTEST_GUILESS_MAIN(TestGadgetListModel)
#include "test_gadget_list_model.moc"
