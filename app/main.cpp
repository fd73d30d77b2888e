#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

int main(int argc, char* argv[]) {
    (void)argc;
    if (InitUserInterface(0, argv, 0) == 0) return -1;
    if ((panelHandle = LoadPanel(0, "kestrel.uir", PANEL)) < 0) return -1;
    DisplayPanel(panelHandle);
    RunUserInterface();
    DiscardPanel(panelHandle);
    return 0;
}
