/*
 * Registers the browser window as the main form, then the source form.
 */
#include "forms.h"

#include "frm_browser.h"
#include "frm_source.h"
#include "program.h"

void registerShellForms(Program& program) {
    program.registerForm(kMainForm, [](Program& p) { return new Frm_Browser(p); });
    registerSourceForm(program);
}
