// Display start-up: finds out which adapter and text mode are in use, chooses the screen
// segment, the number of rows and the snow rule of the video output (video_state), empties
// the window table and gives the reserve window slot its buffer. Runs once before any output;
// the program always ends up in 80-column text, mode 3 on colour displays and mode 7 on
// monochrome ones. It keeps no state of its own.
#pragma once

// 1 ready; 0 when the reserve buffer could not be allocated (the settings are made anyway).
int init_display();
// Reads the CRT port and the adapter into video_state, switching to mode 3 or 7 when
// needed. 1 colour, 0 monochrome.
int detect_adapter();
// The BIOS set-video-mode service.
void set_video_mode(int mode);
