/*
 * Turns a PasswordRule into the captions the operator picks from, the hint put in a message's
 * body, and the password itself taken from a directory entry. PasswordFor returns nullopt whenever
 * it cannot give a password, and only then sets `why`.
 */
#include "delivery/Passwords.h"

namespace delivery {

QStringList PasswordRuleCaptions()
{
    return {QStringLiteral("身份证号后6位"), QStringLiteral("手机号后6位"), QStringLiteral("职员档案中的工资条密码")};
}

QString PasswordRuleHint(PasswordRule rule)
{
    switch (rule) {
    case PasswordRule::IdCardLast6:
        return QStringLiteral("您身份证号的后6位（最后一位如为X请用大写X）");
    case PasswordRule::MobileLast6:
        return QStringLiteral("您登记的手机号的后6位");
    case PasswordRule::SlipPassword:
        return QStringLiteral("公司发给您的工资条密码");
    }
    // Reached only for a value outside the enum, such as one cast from an int.
    return QString();
}

std::optional<QString> PasswordFor(const std::optional<payroll::Employee>& entry, PasswordRule rule, QString& why)
{
    if (!entry) {
        why = QStringLiteral("职员档案中没有此人");
        return std::nullopt;
    }
    switch (rule) {
    case PasswordRule::IdCardLast6:
        // An empty or invalid card sets why and falls to the shared nullopt below. A valid card
        // gives its last six characters upper-cased, so a final x becomes the X that the hint asks
        // for.
        if (entry->idCard.isEmpty())
            why = QStringLiteral("没有身份证号");
        else if (!payroll::ValidIdCard(entry->idCard))
            why = QStringLiteral("身份证号无效");
        else
            return entry->idCard.right(6).toUpper();
        return std::nullopt;
    case PasswordRule::MobileLast6:
        // A mobile of fewer than six characters counts as missing. The rest is not checked for
        // digits.
        if (entry->mobile.size() < 6) {
            why = QStringLiteral("没有手机号");
            return std::nullopt;
        }
        return entry->mobile.right(6);
    case PasswordRule::SlipPassword:
        if (entry->slipPassword.isEmpty()) {
            why = QStringLiteral("没有设置工资条密码");
            return std::nullopt;
        }
        return entry->slipPassword;
    }
    // Like the hint's fallback, reached only for a rule value outside the enum.
    why = QStringLiteral("密码规则无效");
    return std::nullopt;
}

} // namespace delivery
