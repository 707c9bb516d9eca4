#pragma once
// Small models whose run probabilities are worked out by hand, shared by the tests of
// the statistical drivers and of the statistical queries.

namespace smctest {

// The time at which a run leaves Start is uniform in [0, 10]; it goes to Hit when
// that is at most 3, else to Miss. Never is never reached.
inline const char* const uniformModel = R"(
clock x;
process P() {
  state Start { x <= 10 }, Hit, Miss, Never;
  init Start;
  trans Start -> Hit { guard x <= 3; }, Start -> Miss { guard x > 3; };
}
system P;
)";

// One exit at a uniform time in [0, 10]; x keeps the time of the exit only at the
// moment of arrival.
inline const char* const exitModel = R"(
clock x;
process P() {
  state Start { x <= 10 }, End;
  init Start;
  trans Start -> End { };
}
system P;
)";

// B is reached at time 5 exactly.
inline const char* const exactModel = R"(
clock x;
process P() {
  state A { x <= 5 }, B;
  init A;
  trans A -> B { guard x >= 5; };
}
system P;
)";

// Time never passes: every step is urgent.
inline const char* const zenoModel = R"(
int n;
process P() {
  state A, B;
  urgent A;
  init A;
  trans A -> A { };
}
system P;
)";

// One run in ten ends in a location whose invariant ends and which has no way out.
inline const char* const timeLockModel = R"(
clock x;
process P() {
  state Start { x <= 10 }, Ok, Lock { x <= 10 };
  init Start;
  trans Start -> Ok { guard x <= 9; }, Start -> Lock { guard x > 9; };
}
system P;
)";

// The only edge writes out of the array's range: every run ends in an evaluation
// error.
inline const char* const outOfRangeModel = R"(
clock x;
int a[2];
int i = 0;
process P() {
  state A { x <= 2 }, B;
  init A;
  trans A -> B { assign a[i + 3] = 1; };
}
system P;
)";

// Counts up every one to two time units.
inline const char* const counterModel = R"(
int n;
clock x;
process P() { state A { x <= 2 }; init A; trans A -> A { guard x >= 1; assign n = n + 1, x = 0; }; }
system P;
)";

// x passes 3 on the way to 5, where P moves to B for good.
inline const char* const passingModel = R"(
clock x;
process P() { state A { x <= 5 }, B; init A; trans A -> B { guard x >= 5; }; }
system P;
)";

} // namespace smctest
