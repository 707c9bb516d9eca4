#pragma once
// Small models that several engine tests search, each with its shape in the comment.

namespace enginetest {

// A{x<=5} -(x>=3, x:=0)-> B -(x>=1)-> C.
inline const char* const threeSteps = R"(
clock x;
process P() {
    state A { x <= 5 }, B, C;
    init A;
    trans A -> B { guard x >= 3; assign x := 0; }, B -> C { guard x >= 1; };
}
system P;
)";

// The hull of the two ways into L holds x == 2, though no run does.
inline const char* const hullModel = R"(
clock x;
process P() {
    state A { x <= 4 }, L, M, G;
    urgent L, M;
    init A;
    trans A -> L { guard x <= 1; }, A -> M { guard x >= 3; }, M -> L { }, L -> G { guard x == 2; };
}
system P;
)";

} // namespace enginetest
