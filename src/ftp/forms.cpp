/*
 * Registers the factory for the FTP window under the name Frm_InterD.
 */
#include "forms.h"

#include "frm_interd.h"
#include "program.h"

void registerFtpForms(Program& program) {
    program.registerForm("Frm_InterD", [](Program& p) { return new Frm_InterD(p); });
}
