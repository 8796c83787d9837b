#pragma once

namespace tessaly {

/**
 * Walks a square spiral outwards from (0, 0), one unit per step, turning
 * right, down, left, up (y grows downwards): (1,0), (1,1), (0,1), (-1,1),
 * (-1,0), (-1,-1), (0,-1), (1,-1), (2,-1), (2,0), ... Ring r (the 8r positions
 * at chessboard distance r) is complete before ring r + 1 begins, at (r, 1 - r).
 *
 * The level solver walks the rings segment by segment instead (it can skip
 * the parts outside the image); this walker states the order they follow.
 */
class SpiralWalker {
public:
    int x = 0;
    int y = 0;

    void step()
    {
        switch (direction_) {
        case 0: ++x; break;
        case 1: ++y; break;
        case 2: --x; break;
        default: --y; break;
        }
        if (++counter_[direction_] == side_[direction_]) {
            counter_[direction_] = 0;
            side_[direction_] += 2;
            direction_ = (direction_ + 1) % 4;
        }
    }

private:
    int direction_ = 0;
    int side_[4] = {1, 1, 2, 2};
    int counter_[4] = {0, 0, 0, 0};
};

} // namespace tessaly
