/*
 * Runs the hook after an assignment, if one was set.
 */
#include "Halvana_Tessaro/Preferences/TessaroSetting.h"

void TessaroSetting::didAssign() const
{
    if (m_afterAssignment)
        m_afterAssignment();
}
