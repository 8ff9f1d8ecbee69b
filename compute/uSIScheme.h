#pragma once
#include "payroll/Schemes.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QTableWidget;
namespace payroll {
class Company;
}

// 社保公积金设置: the social insurance and housing fund schemes, each a table of its parts
// (rates of employee and employer, fixed amounts, the base's floor and ceiling, rounding,
// the month a row applies from, the deduction item it fills), stored together on save.
class TfrmSIScheme : public QDialog {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { ColName, ColFrom, ColBase, ColEmpRate, ColEmpFixed, ColErRate, ColErFixed, ColFloor, ColCeiling,
                  ColUnit, ColRounding, ColItem, ColumnCount };

    explicit TfrmSIScheme(payroll::Company& company, QWidget* parent = nullptr);

    // Loads the stored schemes and the deduction captions the parts may fill; false after
    // the message when they cannot be read.
    bool ReadyData();
    // Checks every scheme and stores them all; false with every fault named at once and
    // nothing stored.
    bool SaveData();
    // The schemes as the window shows them; each text that is no value of its column goes
    // to faults, naming the scheme, the row and the column.
    std::vector<payroll::Scheme> shownSchemes(QStringList* faults = nullptr) const;
    bool modified() const { return m_modified; }

    void cmdAddSchemeClick();
    void cmdRenameSchemeClick();
    void cmdDeleteSchemeClick();
    void cmdAddPartClick();
    void cmdDeletePartClick();
    void cmdSHClick();
    void reject() override;

    // The parts table of a scheme (by its place in the list).
    QTableWidget* partsTable(int scheme) const;

    QComboBox* cmbScheme;
    QStackedWidget* stkParts;
    QPushButton* cmdAddScheme;
    QPushButton* cmdRenameScheme;
    QPushButton* cmdDeleteScheme;
    QPushButton* cmdAddPart;
    QPushButton* cmdDeletePart;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

private:
    void addScheme(const payroll::Scheme& scheme);
    void addPartRow(QTableWidget* table, const payroll::SchemePart& part);
    QTableWidget* newTable();
    void fitColumns(QTableWidget* table);

    payroll::Company& m_company;
    QStringList m_itemCaptions; // the deduction items of the template and the months
    std::vector<qint64> m_ids;  // each listed scheme's stored ID (0: new)
    bool m_modified = false;
};

// Shows the schemes modally; true when the operator saved.
bool ShowSIScheme(payroll::Company& company, QWidget* parent);
