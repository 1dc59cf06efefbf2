// The script programs the benchmarks run: each the same work written in the host's language, in
// Python and in Lua 5.4, as an author of each would write it (variables local to the program,
// Python's and Lua's bodies inside a function). `{N}` stands for the program's size. Each program
// ends by giving one number (the host's Print, the function's return value), which the three
// must agree on, so that they are known to do the same work.
//
// The Python and Lua bodies run with a `View` beside them: an object with a frameWidth, an
// alphaValue and a list of subviews, standing for the toolkit view a host program reads.
#pragma once

namespace bench {

struct ScriptProgram {
    const char *name;
    long size;  // N
    const char *host;
    const char *python;
    const char *lua;
};

inline constexpr ScriptProgram kScriptPrograms[] = {
    {"IntegerLoop", 1000000,
     R"(Dim x As Integer
Dim count As Integer
Dim y As Integer = 7
For i As Integer = 1 To {N}
  x = y * 3 + i
  count = count + 1
Next
Print x + count
)",
     R"(    x = 0
    count = 0
    y = 7
    for i in range(1, {N} + 1):
        x = y * 3 + i
        count = count + 1
    return x + count
)",
     R"(  local x, count, y = 0, 0, 7
  for i = 1, {N} do
    x = y * 3 + i
    count = count + 1
  end
  return x + count
)"},

    {"IfWithMod", 1000000,
     R"(Dim hits As Integer
For i As Integer = 1 To {N}
  If i Mod 3 = 0 Then
    hits = hits + 1
  End If
Next
Print hits
)",
     R"(    hits = 0
    for i in range(1, {N} + 1):
        if i % 3 == 0:
            hits = hits + 1
    return hits
)",
     R"(  local hits = 0
  for i = 1, {N} do
    if i % 3 == 0 then
      hits = hits + 1
    end
  end
  return hits
)"},

    {"DoubleArithmetic", 1000000,
     R"(Dim d As Double = 1
For i As Integer = 1 To {N}
  d = d * 0.999 + 1.5
Next
Print d
)",
     R"(    d = 1.0
    for i in range(1, {N} + 1):
        d = d * 0.999 + 1.5
    return d
)",
     R"(  local d = 1.0
  for i = 1, {N} do
    d = d * 0.999 + 1.5
  end
  return d
)"},

    {"WhileLoop", 1000000,
     R"(Dim n As Integer
Dim steps As Integer
While n < {N}
  n = n + 1
  steps = steps + 2
Wend
Print n + steps
)",
     R"(    n = 0
    steps = 0
    while n < {N}:
        n = n + 1
        steps = steps + 2
    return n + steps
)",
     R"(  local n, steps = 0, 0
  while n < {N} do
    n = n + 1
    steps = steps + 2
  end
  return n + steps
)"},

    {"BuiltinCall", 1000000,
     R"(Dim half As Integer = {N} \ 2
Dim b As Double
For i As Integer = 1 To {N}
  b = b + Abs(i - half)
Next
Print b
)",
     R"(    half = {N} // 2
    b = 0.0
    for i in range(1, {N} + 1):
        b = b + abs(i - half)
    return b
)",
     R"(  local half = {N} // 2
  local b = 0.0
  local abs = math.abs
  for i = 1, {N} do
    b = b + abs(i - half)
  end
  return b
)"},

    {"FunctionCall", 1000000,
     R"(Function Add(a As Integer, b As Integer) As Integer
  Return a + b
End Function
Dim x As Integer
For i As Integer = 1 To {N}
  x = Add(i, 1)
Next
Print x
)",
     R"(    def add(a, b):
        return a + b
    x = 0
    for i in range(1, {N} + 1):
        x = add(i, 1)
    return x
)",
     R"(  local function add(a, b)
    return a + b
  end
  local x = 0
  for i = 1, {N} do
    x = add(i, 1)
  end
  return x
)"},

    {"ArrayAppendAndSum", 1000000,
     R"(Dim values() As Integer
For i As Integer = 1 To {N}
  values.Append i
Next
Dim sum As Double
For i As Integer = 0 To Ubound(values)
  sum = sum + values(i)
Next
Print sum
)",
     R"(    values = []
    for i in range(1, {N} + 1):
        values.append(i)
    total = 0.0
    for i in range(0, len(values)):
        total = total + values[i]
    return total
)",
     R"(  local values = {}
  for i = 1, {N} do
    values[#values + 1] = i
  end
  local total = 0.0
  for i = 1, #values do
    total = total + values[i]
  end
  return total
)"},

    {"StringAppend", 50000,
     R"(Dim s As String
For i As Integer = 1 To {N}
  s = s + "x"
Next
Print Len(s)
)",
     R"(    s = ""
    for i in range(1, {N} + 1):
        s = s + "x"
    return len(s)
)",
     R"(  local s = ""
  for i = 1, {N} do
    s = s .. "x"
  end
  return #s
)"},

    {"MemberReadAndWrite", 1000000,
     R"(Dim v As New NSViewTKV(0, 0, 10, 10)
Dim a As Double
For i As Integer = 1 To {N}
  v.alphaValue = 0.25
  a = a + v.alphaValue
Next
Print a
)",
     R"(    v = View(10.0)
    a = 0.0
    for i in range(1, {N} + 1):
        v.alphaValue = 0.25
        a = a + v.alphaValue
    return a
)",
     R"(  local v = View(10.0)
  local a = 0.0
  for i = 1, {N} do
    v.alphaValue = 0.25
    a = a + v.alphaValue
  end
  return a
)"},

    {"ViewTreeWalk", 5000,
     R"(Dim root As New NSViewTKV(0, 0, 100, 100)
For i As Integer = 1 To 10
  Dim kid As New NSViewTKV(0, 0, 10, 10)
  root.addSubview(kid)
  For j As Integer = 1 To 10
    Dim leaf As New NSViewTKV(0, 0, j, 1)
    kid.addSubview(leaf)
  Next
Next
Dim total As Double
For round As Integer = 1 To {N}
  Dim kids() As NSViewTKV = root.subviews
  For i As Integer = 0 To Ubound(kids)
    Dim leaves() As NSViewTKV = kids(i).subviews
    For j As Integer = 0 To Ubound(leaves)
      total = total + leaves(j).frameWidth
    Next
  Next
Next
Print total
)",
     R"(    root = View(100.0)
    for i in range(1, 11):
        kid = View(10.0)
        root.subviews.append(kid)
        for j in range(1, 11):
            kid.subviews.append(View(float(j)))
    total = 0.0
    for round in range(1, {N} + 1):
        kids = root.subviews
        for i in range(0, len(kids)):
            leaves = kids[i].subviews
            for j in range(0, len(leaves)):
                total = total + leaves[j].frameWidth
    return total
)",
     R"(  local root = View(100.0)
  for i = 1, 10 do
    local kid = View(10.0)
    root.subviews[#root.subviews + 1] = kid
    for j = 1, 10 do
      kid.subviews[#kid.subviews + 1] = View(j + 0.0)
    end
  end
  local total = 0.0
  for round = 1, {N} do
    local kids = root.subviews
    for i = 1, #kids do
      local leaves = kids[i].subviews
      for j = 1, #leaves do
        total = total + leaves[j].frameWidth
      end
    end
  end
  return total
)"},
};

}  // namespace bench
