// The main window's recording buttons and timers: each handler is one call into
// scriv::RecordingControl.
#include "net/recording_control.h"
#include "ui/Scriv_main.h"

void TForm1::GoRecordClick() { rec().GoRecordClick(); }
void TForm1::GoStopClick() { rec().GoStopClick(); }
void TForm1::GoClearClick() { rec().GoClearClick(); }
void TForm1::GoSaveClick() { rec().GoSaveClick(true); }
void TForm1::GoLoadClick() { rec().GoLoadClick(true); }
void TForm1::GoPlayClick() { rec().GoPlayClick(); }
void TForm1::Timer1Timer() { rec().Timer1Timer(); }
void TForm1::Timer2Timer() { rec().Timer2Timer(); }

