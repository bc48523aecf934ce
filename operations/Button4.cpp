// The operation of "4": define Button4Operation here to give the button one.
// docs/operations.md tells how, and examples/ holds whole files to start from.
