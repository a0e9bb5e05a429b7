// Placeholder until the manager logic lands.
