// The operation of "5": define Button5Operation here to give the button one.
// docs/operations.md tells how, and examples/ holds whole files to start from.
