/*
 * Checks a list model that takes its roles from a value type's Qt properties and turns a new set
 * of rows into small change signals instead of a reset. A minimal gadget with a text key and a
 * number serves as the row type: the key tells which rows are the same across two `setRows` calls,
 * and equality tells whether such a row changed.
 */
#include "core/gadget_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Fruit
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int count MEMBER count)

public:
    QString name;
    int count = 0;

    // Row identity is the name alone: plum with count 2 and plum with count 5 are one row that
    // changed, not a removal and an insertion.
    struct KeyOf
    {
        const QString &operator()(const Fruit &fruit) const { return fruit.name; }
    };
    // Compares name and count, so a row whose key stayed but whose count moved is seen as
    // different.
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
        // A reverse lookup gives 0 when the name is missing, which is below Qt::UserRole, so the
        // range check below also catches an absent role.
        const int nameRole = names.key("name");
        const int countRole = names.key("count");
        QVERIFY(nameRole >= Qt::UserRole && countRole >= Qt::UserRole && nameRole != countRole);

        model.setRows({ { u"apple"_s, 3 }, { u"pear"_s, 1 } });
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1), nameRole).toString(), u"pear"_s);
        QCOMPARE(model.data(model.index(0), countRole).toInt(), 3);
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        // The number after the count role belongs to no property, so the model must answer with an
        // invalid value.
        QVERIFY(!model.data(model.index(0), countRole + 1).isValid());
    }

    // A changed row is reported as changed; the view keeps its delegates.
    void changesAreSmall()
    {
        GadgetListModel<Fruit> model;
        // Checks the model's signals and indexes during each change and reports inconsistencies as
        // test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({ { u"apple"_s, 3 }, { u"pear"_s, 1 }, { u"plum"_s, 2 } });
        // The spies are attached after the first fill, so they count just the signals of the
        // second `setRows`.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Apple is equal and stays silent, pear is gone and gives one removal, and plum goes from
        // 2 to 5 and gives one change.
        model.setRows({ { u"apple"_s, 3 }, { u"plum"_s, 5 } });
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(changed.count(), 1);
        // Plum stood at row 2 before pear left. Row 1 shows that the change is reported with the
        // position after the removal.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.at(1).count, 5);
    }
};

QTEST_GUILESS_MAIN(TestGadgetListModel)
#include "test_gadget_list_model.moc"
