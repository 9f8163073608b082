/*
 * Registers a factory under each form name, so Program can create a fresh settings or about window
 * by name.
 */
#include "forms.h"

#include "frm_kankyou.h"
#include "frm_verinfo.h"
#include "program.h"

void registerSettingsForms(Program& program) {
    program.registerForm(QStringLiteral("Frm_Kankyou"),
                         [](Program& p) -> QWidget* { return new Frm_Kankyou(p); });
    program.registerForm(QStringLiteral("Frm_VerInfo"),
                         [](Program& p) -> QWidget* { return new Frm_VerInfo(p); });
}
