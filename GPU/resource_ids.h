/* Control ids and texts shared by the dialog templates (resources.rc) and the dialog
   procedures. Plain preprocessor constants, so that the resource compiler reads the same
   file as the C++ compiler. */
#ifndef LUMEVO_GPU_RESOURCE_IDS_H
#define LUMEVO_GPU_RESOURCE_IDS_H

/* Templates: the numbers the host's plugin interface expects. */
#define IDD_ABOUT 133
#define IDD_CONFIGURE 135

/* Buttons of both dialogs. */
#define IDC_OK 1
#define IDC_CANCEL 2

/* Configure. */
#define IDC_BLIT_INTERLINE 1003
#define IDC_ENABLE_VSYNC 1018
#define IDC_ENABLE_FRAME_SKIP 1019
#define IDC_ENABLE_FPS_DISPLAY 1020
#define IDC_START_FULL_SCREEN 1021
#define IDC_BLIT_STRETCH 1022
#define IDC_BLIT_FILTERED 1023
#define IDC_BLIT_1X1 1024

/* About. */
#define IDC_HOME_PAGE 1024

/* The project's addresses: the About box, its home-page button and the help page show them. */
#define LUMEVO_HOME_PAGE "https://lumevo.example.org"
#define LUMEVO_MAIL "lumevo@example.org"

#endif
