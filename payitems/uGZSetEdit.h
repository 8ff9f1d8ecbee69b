#pragma once
#include "payroll/ItemSet.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits one pay item: its caption, whether it is in use, how it counts for income tax and
// its formula (empty: the amount is typed).
class TfrmGZSetEdit : public QDialog {
    Q_OBJECT
public:
    // `set` is the item set the item belongs to, as edited so far: a formula is checked
    // against its names and its other formulas.
    TfrmGZSetEdit(const payroll::PayItem& item, std::vector<payroll::PayItem> set, QWidget* parent = nullptr);
    // The item as the dialog holds it.
    payroll::PayItem item() const;
    // Checks the caption and the formula with the whole set; false after the message.
    bool SaveData();
    void cmdSHClick();

    QLineEdit* EditName;
    QComboBox* cmbUseStu;
    QComboBox* cmbTaxKind;
    QLineEdit* EditFormula;
    QLabel* lblFormulaHelp;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

private:
    payroll::PayItem m_item;
    std::vector<payroll::PayItem> m_set;
};

// Shows the item editor; `item` receives the dialog's values. True when the operator saved.
bool EditGZSetItem(payroll::PayItem& item, const std::vector<payroll::PayItem>& set, QWidget* parent = nullptr);
