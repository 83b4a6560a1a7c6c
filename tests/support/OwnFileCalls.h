#pragma once
// The test's own file calls (laying out a project, looking at what landed on disk), set apart from the
// application's while one lives: the guard of the projects' folders (support/shims) notes only the
// application's. Held on the thread that makes the calls, and by the children that thread waits for.

class OwnFileCalls {
public:
    OwnFileCalls();
    ~OwnFileCalls();
    OwnFileCalls(const OwnFileCalls&) = delete;
    OwnFileCalls& operator=(const OwnFileCalls&) = delete;

    // Whether the calling thread is making the test's own calls. Neither locks nor allocates.
    static bool active();
};
