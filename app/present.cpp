// Presents the canvas by stretching it onto the target at twice its size.
#include "app/present.h"

void present_canvas(BITMAP *canvas, BITMAP *target)
{
    stretch_blit(canvas, target, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, 0, 0, SCREEN_WIDTH,
                 SCREEN_HEIGHT);
}
