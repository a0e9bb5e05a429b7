// Placeholder until the door logic lands.
