#ifndef VELMORA_FAKE_CLOCK_H
#define VELMORA_FAKE_CLOCK_H

// A tick counter the test moves by hand, in milliseconds, in place of SDL's. While a FakeClock
// lives the clock reads it (and the clock is reset); afterwards the clock reads SDL's counter again.
class FakeClock {
  public:
    explicit FakeClock(unsigned int startTicks = 0);
    ~FakeClock();
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;
    void set(unsigned int ticks);
    void advance(unsigned int milliseconds);
    unsigned int ticks() const;
};

#endif
