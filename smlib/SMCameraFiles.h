// Where the camera driver keeps its pictures, and how a picture becomes a
// file there.
//
// The folder is a setting: SMSetCameraDir (tests), else the environment
// variable VEK_CAMERA_DIR (the room), else the controller's web folder.
#ifndef VEK_SMCAMERAFILES_H
#define VEK_SMCAMERAFILES_H

#define SM_CAMERA_DIR_DEFAULT "/NandFlash/www/wwwpub/images/"
// "YYYYMMDDhhmmss.JPEG" and its NUL.
#define SM_PIC_NAME_SIZE 20

// The folder in force, ending in '/'.
const char* SMCameraDir();
// Replaces the folder; NULL or "" goes back to the environment or the default.
void SMSetCameraDir(const char* dir);

// Writes data[0..len) as a new file of the camera folder, named after the
// local time of wallSec. A name already taken is never overwritten: the
// picture takes the next second whose name is free, so names keep their
// form and their order. 1 with the name (without folder) in name, or 0 when
// no file could be made or it was written short (nothing is left behind).
int SMCameraSave(long long wallSec, const unsigned char* data, int len,
                 char name[SM_PIC_NAME_SIZE]);

#endif
