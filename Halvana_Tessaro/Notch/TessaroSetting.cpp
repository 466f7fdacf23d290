/*
 * Runs a setting's hook if one is set; calling an empty std::function would throw.
 */
#include "Halvana_Tessaro/Notch/TessaroSetting.h"

void TessaroSetting::didAssign() const
{
    if (m_afterAssignment)
        m_afterAssignment();
}
