#pragma once
// Visitor over runtime expressions. Composite expressions let their operands accept
// the visitor first, left to right, and then call their own operation, so a visitor
// sees a node after its operands. Expressions without a visit operation of their own
// (variables, byte code, quantifiers) are invisible, and so is everything below them.

class Product;
class CommaExpression;
class Constant;
class NotExpression;
class DeadlockExpr;
class NotDeadlockExpr;
class ClockExpr;
class AndExpr;
class OrExpr;
class SumExpr;
class SimpleConstraintExpr;
class ClockSupExpr;
class DoubleClockExpr;

class ExpressionVisitor {
public:
    virtual ~ExpressionVisitor() = default;

    virtual void visitProduct(Product&) {}
    virtual void visitComma(CommaExpression&) {}
    virtual void visitConstant(Constant&) {}
    virtual void visitNot(NotExpression&) {}
    virtual void visitDeadlock(DeadlockExpr&) {}
    virtual void visitNotDeadlock(NotDeadlockExpr&) {}
    virtual void visitClockExpr(ClockExpr&) {}
    virtual void visitAnd(AndExpr&) {}
    virtual void visitOr(OrExpr&) {}
    virtual void visitSum(SumExpr&) {}
    virtual void visitSimpleConstraint(SimpleConstraintExpr&) {}
    // Suprema and infima alike.
    virtual void visitClockSup(ClockSupExpr&) {}
    virtual void visitDoubleClockExpr(DoubleClockExpr&) {}
};
