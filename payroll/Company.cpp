/*
 * Keeps a company's folder and connection; reload() rereads its parameters row.
 */
#include "payroll/Company.h"

namespace payroll {

Company::Company(QString programFolder, db::Connection& conn)
    : m_folder(std::move(programFolder)), m_conn(conn)
{
}

void Company::reload()
{
    m_para = data::ReadParameterRow(m_conn);
}

} // namespace payroll
